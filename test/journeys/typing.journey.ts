// Typing at machine speed, as a burst of keys reaches the window: every key
// lands where it was typed, input rules included, around tables too, and a
// search typed with a note open keeps the focus and renames nothing.
import type { Page } from '@playwright/test';
import { expect, openLibrary, openWithNewNote, test, writeNote } from './journey';
import * as screen from '../browser/screen';
import { noteByTitle, storeWhere } from './store';
import inputRules from '../fixtures/input-rules.json' with { type: 'json' };

/** A new note whose title is typed and whose body has the focus. */
async function newNote(page: Page, title: string) {
  await page.locator('.pane.list button[title="New note"]').click();
  await expect(screen.titleField(page)).toBeFocused();
  await page.keyboard.type(title);
  await page.keyboard.press('Enter');
  await expect(screen.body(page)).toBeFocused();
}

/** The body's blocks as tag and text, in order. */
const blocks = (page: Page) =>
  screen.body(page).evaluate((root) =>
    [...root.children].map((el) => {
      // A task item's checkbox label holds text of its own.
      const copy = el.cloneNode(true) as Element;
      for (const label of copy.querySelectorAll('label')) label.remove();
      return `${el.tagName.toLowerCase()}: ${copy.textContent ?? ''}`;
    }),
  );

test('input rules typed at machine speed keep every following key in place', async ({ page }) => {
  await openLibrary(page);
  await newNote(page, 'Rules');
  // Each rule is followed at once by its text; Enter twice leaves a list or
  // a quote, and the code block is left with three.
  for (const { text, enters } of inputRules.typed) {
    await page.keyboard.type(text);
    for (let i = 0; i < enters; i += 1) await page.keyboard.press('Enter');
  }
  await expect.poll(() => blocks(page)).toEqual(inputRules.shown);
  await expect(screen.body(page).locator('ul[data-type="taskList"] li > div')).toHaveText([
    'Rule task',
  ]);
  const store = await storeWhere(page, (s) =>
    s.notes.some((n) => n.title === 'Rules' && n.plainText.includes('Rule after the line')),
  );
  const stored = noteByTitle(store, 'Rules').content.content ?? [];
  expect(stored.map((n) => n.type)).toEqual(inputRules.stored);
});

test('around a table: Down out of its last cell, and a click below it, then typing', async ({
  page,
}) => {
  await openLibrary(page);
  await newNote(page, 'Table');
  await page.keyboard.type('Before the table');
  await screen.tool(page, 'Insert table').click();
  const cells = screen.body(page).locator('table th, table td');
  await expect(cells).toHaveCount(9);
  await cells.nth(8).click();
  await page.keyboard.type('last');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.type('after1');
  await expect
    .poll(() => blocks(page))
    .toEqual(['p: Before the table', expect.stringMatching(/^div: /), 'p: after1']);
  await expect(cells.nth(8)).toHaveText('last');

  // A second table at the very end of the note, then a click below it.
  await page.keyboard.press('Enter');
  await screen.tool(page, 'Insert table').click();
  await expect(screen.body(page).locator('table')).toHaveCount(2);
  const last = screen.body(page).locator('table').nth(1);
  const box = (await last.boundingBox())!;
  await page.mouse.click(box.x + 40, box.y + box.height + 12);
  await page.keyboard.type('below');
  await expect
    .poll(() => blocks(page))
    .toEqual([
      'p: Before the table',
      expect.stringMatching(/^div: /),
      'p: after1',
      expect.stringMatching(/^div: /),
      'p: below',
    ]);
  await storeWhere(page, (s) =>
    s.notes.some((n) => n.title === 'Table' && n.plainText.includes('below')),
  );
});

test('a search typed at machine speed with a note open keeps the focus and the title', async ({
  page,
}) => {
  await openWithNewNote(page, 'Trip plan', 'Train tickets for Friday');
  await writeNote(page, 'Packing', 'Socks and a coat');
  const search = screen.sidebar(page).locator('.searchbox input');
  await search.click();
  await page.keyboard.type('tickets');
  await expect(search).toHaveValue('tickets');
  await expect(search).toBeFocused();
  await expect(screen.noteRow(page, 'Trip plan')).toBeVisible();
  await expect(screen.titleField(page)).toHaveValue('Trip plan');
  await expect(search).toBeFocused();
  const store = await storeWhere(page, (s) => s.notes.some((n) => n.title === 'Packing'));
  expect(store.notes.map((n) => n.title).filter((t) => /kets|tic/.test(t))).toEqual([]);
  expect(noteByTitle(store, 'Trip plan').plainText).toBe('Train tickets for Friday');
});
