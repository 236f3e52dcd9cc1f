import { expect, test } from '../fixtures';
import { body, lastEdit, openEditor } from './editorPage';

test.beforeEach(async ({ page }) => {
  await openEditor(page);
});

test('typing a title and a body hands on the title and the whole document', async ({ page }) => {
  await expect(page.locator('.tiptap p.is-editor-empty')).toHaveAttribute('data-placeholder', 'Start writing…');
  await page.locator('textarea.doc-title').fill('Groceries');
  expect(await lastEdit(page)).toEqual({
    title: 'Groceries',
    content: { type: 'doc', content: [{ type: 'paragraph' }] },
  });
  await page.locator('textarea.doc-title').press('Enter');
  await page.keyboard.type('Milk');
  await expect(page.locator('.tiptap p.is-editor-empty')).toHaveCount(0);
  expect(await lastEdit(page)).toEqual({
    title: 'Groceries',
    content: { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Milk' }] }] },
  });
  expect(await page.evaluate(() => window.editorTest.edits.length)).toBe(1 + 4);
});
