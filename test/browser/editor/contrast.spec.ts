import { expect, test } from '../fixtures';
import { blockTypes, body, openEditor } from './editorPage';
import { strikeKeys } from '../keyboard';

interface Ink {
  color: string;
  background: string;
  ratio: number;
}

/** Text colour, the nearest opaque background behind it and their contrast ratio. */
function inkOf(selector: string): Ink {
  return (window as unknown as { __ink: (s: string) => Ink }).__ink(selector);
}

test.beforeEach(async ({ page }) => {
  await openEditor(page);
  await page.evaluate(() => {
    const rgb = (text: string) => {
      const [r, g, b, a] = (text.match(/[\d.]+/g) ?? []).map(Number);
      return { r: r!, g: g!, b: b!, a: a ?? 1 };
    };
    const luminance = ({ r, g, b }: { r: number; g: number; b: number }) => {
      const channel = (v: number) => {
        const s = v / 255;
        return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
      };
      return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
    };
    (window as unknown as { __ink: (s: string) => Ink }).__ink = (selector) => {
      const element = document.querySelector(selector)!;
      const color = getComputedStyle(element).color;
      let at: Element | null = element;
      let background = 'rgba(0, 0, 0, 0)';
      while (at && rgb(background).a < 1) {
        background = getComputedStyle(at).backgroundColor;
        at = at.parentElement;
      }
      const [light, dark] = [luminance(rgb(color)), luminance(rgb(background))].sort(
        (a, b) => b - a,
      );
      return { color, background, ratio: (light! + 0.05) / (dark! + 0.05) };
    };
  });
  await body(page).click();
  await strikeKeys(
    page,
    '{Control+a}{Delete}> quoted words{Enter}{Enter}plain `inline code` after{Enter}``` const block = 1;',
  );
  await expect.poll(() => blockTypes(page)).toEqual(['blockquote', 'paragraph', 'codeBlock']);
});

for (const theme of ['light', 'dark'] as const) {
  test(`quote, code block and inline code stay readable on their light backgrounds (${theme})`, async ({
    page,
  }) => {
    await page.evaluate((t) => (document.documentElement.dataset.theme = t), theme);
    const cases: Array<[string, string]> = [
      ['.tiptap blockquote p', 'rgb(243, 248, 254)'],
      ['.tiptap pre code', 'rgb(243, 243, 242)'],
      ['.tiptap p code', 'rgb(240, 240, 238)'],
    ];
    for (const [selector, background] of cases) {
      await expect(page.locator(selector)).toHaveCount(1);
      const ink = await page.evaluate(inkOf, selector);
      expect(ink.background, selector).toBe(background);
      expect(ink.ratio, `${selector}: ${ink.color} on ${ink.background}`).toBeGreaterThanOrEqual(
        4.5,
      );
    }
    // The paragraph around the inline code follows the theme.
    const paragraph = await page.evaluate(inkOf, '.tiptap > p');
    expect(paragraph.color).toBe(theme === 'dark' ? 'rgb(228, 228, 231)' : 'rgb(41, 43, 48)');
  });
}
