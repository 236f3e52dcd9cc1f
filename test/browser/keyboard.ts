/** Keys as a user strikes them, written as one text. */
import type { Page } from '@playwright/test';

/**
 * Types `keys` into whatever has the focus: `{Enter}` or `{Control+b}`
 * presses that key or chord, the rest is typed as it stands.
 */
export async function strikeKeys(page: Page, keys: string) {
  for (const part of keys.split(/(\{[^{}]+\})/)) {
    if (part === '') continue;
    if (part.startsWith('{') && part.endsWith('}')) await page.keyboard.press(part.slice(1, -1));
    else await page.keyboard.type(part);
  }
}
