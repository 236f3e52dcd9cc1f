/** The screen's parts by the names a user would give them. */
import type { Locator, Page } from '@playwright/test';

export const sidebar = (page: Page) => page.locator('aside.pane.sidebar');
export const settingsButton = (page: Page) => sidebar(page).locator('button[title="Settings"]');
export const noteRows = (page: Page) => page.locator('.pane.list .row.note');
export const noteRow = (page: Page, title: string) =>
  noteRows(page).filter({
    has: page.locator('.name', { hasText: new RegExp(`^${escape(title)}$`) }),
  });
export const folderRow = (page: Page, name: string) =>
  page
    .locator('.row.folder')
    .filter({ has: page.locator('.name', { hasText: new RegExp(`^${escape(name)}$`) }) });
export const scopeRow = (page: Page, name: string) =>
  page.locator('.row.smart').filter({ has: page.locator('.name', { hasText: name }) });
export const countOf = (row: Locator) => row.locator('.count');
export const menuItem = (page: Page, label: string) =>
  page.locator('.context-menu button', { hasText: new RegExp(`^${escape(label)}$`) });
export const titleField = (page: Page) => page.locator('textarea.doc-title');
export const body = (page: Page) => page.locator('.pane.editor .tiptap');
export const tool = (page: Page, label: string) =>
  page.locator(`header.top.toolbar .toolbar-tools button[title="${label}"]`);
export const banner = (page: Page) => page.locator('.banner');
export const listTitles = (page: Page) => noteRows(page).locator('.name').allTextContents();

function escape(text: string) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}
