import { expect, test } from '../fixtures';
import { blockTypes, body, lastEdit, openEditor } from './editorPage';
import { strikeKeys } from '../keyboard';

test.beforeEach(async ({ page }) => {
  await openEditor(page);
});

test('typing a title and a body hands on the title and the whole document', async ({ page }) => {
  await expect(page.locator('.tiptap p.is-editor-empty')).toHaveAttribute(
    'data-placeholder',
    'Start writing…',
  );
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
    content: {
      type: 'doc',
      content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Milk' }] }],
    },
  });
  // One call for the title, one per keystroke; moving the caret calls nothing.
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('Home');
  expect(await page.evaluate(() => window.editorTest.edits.length)).toBe(1 + 4);
});

test('Enter in the title moves to the start of the body; Shift+Enter breaks the title', async ({
  page,
}) => {
  const title = page.locator('textarea.doc-title');
  await title.click();
  await page.keyboard.type('Line one');
  const oneLine = await title.evaluate((el) => el.clientHeight);
  await page.keyboard.press('Shift+Enter');
  await page.keyboard.type('Line two');
  await expect(title).toHaveValue('Line one\nLine two');
  const twoLines = await title.evaluate((el) => ({ h: el.clientHeight, s: el.scrollHeight }));
  expect(twoLines.h).toBeGreaterThan(oneLine);
  expect(twoLines.s).toBeLessThanOrEqual(twoLines.h);
  await page.keyboard.press('Enter');
  await expect(title).toHaveValue('Line one\nLine two');
  await page.keyboard.type('Body');
  expect((await lastEdit(page))?.title).toBe('Line one\nLine two');
  await expect(body(page)).toHaveText('Body');

  // The body has the focus as soon as Enter is handled, not a frame later:
  // a key typed right after Enter belongs to the body.
  await title.click();
  const focusedAtOnce = await title.evaluate((el) => {
    el.dispatchEvent(
      new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }),
    );
    return document.activeElement?.closest('.ProseMirror') != null;
  });
  expect(focusedAtOnce).toBe(true);
});

test('Markdown input rules make headings, lists, quotes, code and rules', async ({ page }) => {
  await body(page).click();
  // At machine speed: each key follows the rule before it at once.
  const type = (text: string) => page.keyboard.type(text);
  const enter = async (times = 1) => {
    for (let i = 0; i < times; i++) await page.keyboard.press('Enter');
  };
  for (const line of ['# One', '### Three', '- bullet', '', '1. first', '']) {
    await type(line);
    await enter();
  }
  await type('[ ] task');
  await enter(2);
  await type('---``` code');
  await enter(3);
  await type('> quoted');
  await expect(body(page).locator('blockquote')).toHaveText('quoted');
  // The key after each rule stays in the block the rule made.
  await expect(body(page).locator('h1, h3, ul:not([data-type]) li, ol li, pre')).toHaveText([
    'One',
    'Three',
    'bullet',
    'first',
    'code',
  ]);
  await expect(body(page).locator('ul[data-type="taskList"] li > div')).toHaveText(['task']);
  const doc = (await lastEdit(page))!.content;
  expect(await blockTypes(page)).toEqual([
    'heading',
    'heading',
    'bulletList',
    'orderedList',
    'taskList',
    'horizontalRule',
    'codeBlock',
    'blockquote',
  ]);
  expect(doc.content!.slice(0, 2).map((n) => n.attrs)).toEqual([{ level: 1 }, { level: 3 }]);
  expect(doc.content![4]!.content![0]!.attrs).toEqual({ checked: false });
  expect(doc.content![6]).toEqual({
    type: 'codeBlock',
    attrs: { language: null },
    content: [{ type: 'text', text: 'code' }],
  });
});

test('the editor’s own keys format, undo and redo', async ({ page }) => {
  await body(page).click();
  await strikeKeys(page, '{Control+b}bold{Control+b}{Control+i}it{Control+i} ~~gone~~ `code`');
  const marks = () =>
    lastEdit(page).then((e) =>
      e!.content.content![0]!.content!.map((t) => [t.text, (t.marks ?? []).map((m) => m.type)]),
    );
  expect(await marks()).toEqual([
    ['bold', ['bold']],
    ['it', ['italic']],
    [' ', []],
    ['gone', ['strike']],
    [' ', []],
    ['code', ['code']],
  ]);
  await page.keyboard.press('Control+u');
  expect(await marks()).toHaveLength(6);
  await page.keyboard.press('Control+a');
  await page.keyboard.press('Delete');
  expect(await blockTypes(page)).toEqual(['paragraph']);
  // Undo may take the typing just before the delete along (one history group).
  await page.keyboard.press('Control+z');
  await expect(body(page)).toContainText('boldit');
  await page.keyboard.press('Control+Shift+z');
  expect((await lastEdit(page))!.content).toEqual({
    type: 'doc',
    content: [{ type: 'paragraph' }],
  });
  await page.keyboard.press('Control+z');
  await page.keyboard.press('Control+y');
  expect((await lastEdit(page))!.content).toEqual({
    type: 'doc',
    content: [{ type: 'paragraph' }],
  });
});

test('reloading gives a new editor with an empty undo history', async ({ page }) => {
  await body(page).click();
  await page.keyboard.type('kept');
  await page.evaluate(() => window.editorTest.remount());
  await expect(body(page)).toHaveText('');
  const before = await page.evaluate(() => window.editorTest.edits.length);
  await body(page).click();
  await page.keyboard.press('Control+z');
  await expect(body(page)).toHaveText('');
  expect(await page.evaluate(() => window.editorTest.edits.length)).toBe(before);
});
