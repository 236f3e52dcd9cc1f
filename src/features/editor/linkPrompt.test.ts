import { describe, expect, it } from 'vitest';
import { linkPromptOutcome } from './linkPrompt';

describe('linkPromptOutcome', () => {
  it.each([
    [null, { kind: 'cancel' }],
    ['', { kind: 'remove' }],
    ['   ', { kind: 'remove' }],
    ['ftp://example.com', { kind: 'unsafe' }],
    ['javascript:alert(1)', { kind: 'unsafe' }],
    ['example.com', { kind: 'unsafe' }],
    ['https://example.com/a', { kind: 'set', href: 'https://example.com/a' }],
    ['MAILTO:a@example.com', { kind: 'set', href: 'MAILTO:a@example.com' }],
  ])('%j', (answer, expected) => {
    expect(linkPromptOutcome(answer)).toEqual(expected);
  });
});
