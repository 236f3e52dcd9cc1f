import type { Page } from '@playwright/test';
import { expect } from '../fixtures';

/** Opens the editor test page and waits until the editor is mounted. */
export async function openEditor(page: Page, query = ''): Promise<void> {
  await page.goto(`/pages/editor.html${query}`);
  await page.waitForFunction(() => window.editorTest?.ready === true);
  await expect(page.locator('.tiptap.ProseMirror')).toBeVisible();
}

/** The document of the latest onEdit call. */
export function lastEdit(page: Page) {
  return page.evaluate(() => {
    const edits = window.editorTest.edits;
    return edits[edits.length - 1] ?? null;
  });
}

export function body(page: Page) {
  return page.locator('.tiptap.ProseMirror');
}

/** A toolbar button by its label, in the visible row (the measuring copy is hidden from roles). */
export function tool(page: Page, label: string) {
  return page.locator('header.toolbar .toolbar-tools').getByRole('button', { name: label, exact: true });
}
