import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import type { Page } from '@playwright/test';
import type { AxeResults, ElementContext, NodeResult } from 'axe-core';
import { expect as baseExpect, test } from './fixtures';

// Each test walks several screens and runs axe on each: room for a busy machine.
test.describe.configure({ timeout: 90_000 });
const expect = baseExpect.configure({ timeout: 15_000 });

const axeSource = readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

/**
 * Findings that the window's fixed markup or colours bring with them, each
 * with the reason it stands. Any other finding fails, whatever its impact.
 */
const ACCEPTED_MARKUP: Array<{ rule: string; selector: string; reason: string }> = [
  {
    rule: 'nested-interactive',
    selector: '.row.folder',
    reason:
      'a folder row is a button, and the chevron that folds it is a span with role "button" ' +
      'inside it, kept out of the tab order; clicking it must not select the row',
  },
];

/** Text on background pairs of the themes' colours that fall short of 4.5:1. */
const ACCEPTED_CONTRAST: Array<{ fg: string; bg: string; reason: string }> = [
  {
    fg: '#797d84',
    bg: '#ffffff',
    reason: 'light theme: secondary text (dates, previews, folder paths, status) on the page',
  },
  {
    fg: '#797d84',
    bg: '#e8f3ff',
    reason: 'light theme: secondary text of the selected note row or palette row',
  },
  {
    fg: '#92949a',
    bg: '#ffffff',
    reason: 'light theme: section and group headings and palette key hints',
  },
  {
    fg: '#767880',
    bg: '#141416',
    reason: 'dark theme: section and group headings and palette key hints',
  },
  {
    fg: '#9a9da3',
    bg: '#ffffff',
    reason: 'light theme: the empty-state text, one fixed grey for both themes',
  },
  {
    fg: '#ffffff',
    bg: '#087ff5',
    reason: 'light theme: the white label of a primary button on the blue accent',
  },
  {
    fg: '#ffffff',
    bg: '#4da3ff',
    reason: 'dark theme: the white label of a primary button on the lighter blue accent',
  },
];

interface Finding {
  rule: string;
  target: string;
  detail: string;
}

type Scope = 'document' | string;

async function runAxe(page: Page, scope: Scope): Promise<AxeResults> {
  if (!(await page.evaluate(() => 'axe' in window))) {
    await page.addScriptTag({ content: await axeSource });
  }
  return page.evaluate(async (selector) => {
    const axe = (
      window as unknown as {
        axe: { run: (context: ElementContext) => Promise<AxeResults> };
      }
    ).axe;
    const results = await axe.run(selector === 'document' ? document : selector);
    return results;
  }, scope);
}

function contrastColours(node: NodeResult) {
  const data = node.any.find((check) => check.id === 'color-contrast')?.data as
    { fgColor?: string; bgColor?: string } | undefined;
  return { fg: data?.fgColor ?? '', bg: data?.bgColor ?? '' };
}

/** The findings, of any impact, that no entry above accounts for. */
async function unexpectedFindings(page: Page, scope: Scope): Promise<Finding[]> {
  const results = await runAxe(page, scope);
  const findings: Finding[] = [];
  for (const violation of results.violations) {
    for (const node of violation.nodes) {
      const target = node.target.join(' ');
      if (violation.id === 'color-contrast') {
        const { fg, bg } = contrastColours(node);
        if (ACCEPTED_CONTRAST.some((pair) => pair.fg === fg && pair.bg === bg)) continue;
      }
      const markup = ACCEPTED_MARKUP.filter((entry) => entry.rule === violation.id);
      if (
        markup.length > 0 &&
        (await page.evaluate(
          ([selector, accepted]) =>
            accepted.some((s) => document.querySelector(selector)?.matches(s) ?? false),
          [target, markup.map((entry) => entry.selector)] as const,
        ))
      ) {
        continue;
      }
      findings.push({ rule: violation.id, target, detail: node.failureSummary ?? '' });
    }
  }
  return findings;
}

async function openLibrary(page: Page, theme: 'light' | 'dark') {
  await page.goto('/app/index.html');
  await expect(page.locator('.pane.list .row.note').first()).toBeVisible();
  if (theme === 'dark') {
    await page.getByRole('button', { name: 'Settings' }).click();
    await page.getByRole('radio', { name: 'Dark' }).check();
    await page.getByRole('button', { name: 'Save' }).click();
  }
  await expect(page.locator('html')).toHaveAttribute('data-theme', theme);
  // The demo's first note holds a quote, which the contrast rules look at.
  await expect(page.locator('.tiptap blockquote').first()).toBeVisible();
}

/** The theme the in-browser store holds, or null before the first write. */
function storedTheme(page: Page) {
  return page.evaluate(async () => {
    const db = await new Promise<IDBDatabase>((resolve, reject) => {
      const request = indexedDB.open('vexalune');
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    try {
      const ui = await new Promise<unknown>((resolve, reject) => {
        const request = db
          .transaction('preferences', 'readonly')
          .objectStore('preferences')
          .get('ui');
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
      return (ui as { theme?: string } | undefined)?.theme ?? null;
    } finally {
      db.close();
    }
  });
}

for (const theme of ['light', 'dark'] as const) {
  test.describe(`accessibility, ${theme} theme`, () => {
    test('the library window has its landmarks and named fields, and no findings', async ({
      page,
    }) => {
      await openLibrary(page, theme);
      await expect(page.getByRole('main')).toHaveCount(1);
      await expect(page.getByRole('main').locator('.tiptap')).toHaveCount(1);
      await expect(page.getByRole('complementary', { name: 'Sidebar' })).toHaveClass(
        'pane sidebar',
      );
      await expect(page.getByRole('region', { name: 'Note list' })).toHaveClass('pane list');
      await expect(page.getByRole('textbox', { name: 'Note title' })).toHaveClass('doc-title');
      await expect(page.getByRole('textbox', { name: 'Note body' })).toHaveClass(/\btiptap\b/);
      expect(await unexpectedFindings(page, 'document')).toEqual([]);

      // The empty editor pane and the collapsed sidebar keep their landmarks.
      await page.locator('.row.smart', { hasText: 'Trash' }).click();
      await expect(page.getByRole('main').getByText('Select a note or create one')).toBeVisible();
      await page.getByRole('button', { name: 'Hide sidebar' }).click();
      await expect(page.getByRole('complementary', { name: 'Sidebar' })).toHaveClass(
        /sidebar-rail/,
      );
      expect(await unexpectedFindings(page, 'document')).toEqual([]);
    });

    test('the dialogs and the palette have no findings', async ({ page }) => {
      await openLibrary(page, theme);
      await page.getByRole('button', { name: 'Settings' }).click();
      await expect(page.locator('.settings-modal')).toBeVisible();
      expect(await unexpectedFindings(page, '.modal-backdrop')).toEqual([]);
      await page.keyboard.press('Escape');

      await page.getByRole('button', { name: 'Add folder' }).click();
      await expect(page.locator('.modal input')).toBeFocused();
      expect(await unexpectedFindings(page, '.modal-backdrop')).toEqual([]);
      await page.keyboard.press('Escape');

      await page.keyboard.press('Control+k');
      await expect(page.locator('.command-palette-input')).toBeFocused();
      expect(await unexpectedFindings(page, '.command-palette')).toEqual([]);
    });

    test('the note window has its main landmark and no findings', async ({ page }) => {
      await openLibrary(page, theme);
      // The window writes its preferences a moment after a change; the note window reads them.
      await expect.poll(() => storedTheme(page)).toBe(theme);
      const id = await page.locator('.pane.list .row.note').first().getAttribute('data-note-id');
      await page.goto(`/app/index.html?noteWindow=${id}`);
      await expect(page.locator('html')).toHaveAttribute('data-theme', theme);
      await expect(
        page.getByRole('main').getByRole('textbox', { name: 'Note body' }),
      ).toBeVisible();
      await expect(page.getByRole('textbox', { name: 'Note title' })).toBeVisible();
      expect(await unexpectedFindings(page, 'document')).toEqual([]);
    });
  });
}
