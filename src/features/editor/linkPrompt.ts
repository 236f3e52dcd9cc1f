import { isSafeExternalUrl } from '../../platform/links';

export const LINK_PROMPT = 'Link URL (http, https, mailto)';
export const UNSAFE_LINK_ALERT = 'Only http, https, and mailto links are allowed.';

export type LinkPromptOutcome =
  { kind: 'cancel' } | { kind: 'remove' } | { kind: 'unsafe' } | { kind: 'set'; href: string };

/** What an answer to the link prompt does: null cancels, blank removes, a safe URL is set as typed. */
export function linkPromptOutcome(answer: string | null): LinkPromptOutcome {
  if (answer === null) return { kind: 'cancel' };
  if (answer.trim() === '') return { kind: 'remove' };
  if (!isSafeExternalUrl(answer)) return { kind: 'unsafe' };
  return { kind: 'set', href: answer };
}
