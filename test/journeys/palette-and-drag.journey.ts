// The command palette and pointer drags, as a user reaches for them.
import type { Locator, Page } from '@playwright/test';
import { expect, openLibrary, test } from './journey';
import * as screen from '../browser/screen';
import { folderByName, noteByTitle, readStore, storeWhere } from './store';

const palette = (page: Page) => page.locator('.command-palette[role="dialog"]');
const paletteRows = (page: Page) => palette(page).locator('.command-palette-row');
const activeRow = (page: Page) => palette(page).locator('.command-palette-row.active');

async function openPalette(page: Page) {
  await page.keyboard.press('Control+k');
  await expect(palette(page)).toHaveAccessibleName('Command palette');
  await expect(palette(page).locator('input.command-palette-input')).toBeFocused();
}

test('the palette: scopes, commands, notes and folders found by typing and run by the keys', async ({
  page,
}) => {
  await openLibrary(page);
  await openPalette(page);
  await expect(palette(page).locator('input')).toHaveAttribute(
    'placeholder',
    'Type a command or search…',
  );
  // With nothing typed the scopes, folders and notes come before the commands.
  await expect(paletteRows(page).first().locator('.label')).toHaveText('All Notes');
  await expect(activeRow(page).locator('.label')).toHaveText('All Notes');

  await page.keyboard.type('inbox');
  await expect(paletteRows(page).first().locator('.label')).toHaveText('Inbox');
  await expect(paletteRows(page).first().locator('.hint')).toHaveText('Library · Smart folder');
  await page.keyboard.press('Enter');
  await expect(palette(page)).toHaveCount(0);
  await expect(page.locator('.list-title')).toHaveText('Inbox');
  await expect(screen.scopeRow(page, 'Inbox')).toHaveClass(/\bon\b/);

  // A note by part of its title: its folder is shown and the note opened.
  await openPalette(page);
  await page.keyboard.type('tessarine');
  await expect(paletteRows(page).locator('.label')).toHaveText([
    'Tessarine',
    'Tessarine integration',
  ]);
  await expect(paletteRows(page).nth(1).locator('.hint')).toHaveText('Note · Products / Tessarine');
  await page.keyboard.press('ArrowDown');
  await expect(activeRow(page).locator('.label')).toHaveText('Tessarine integration');
  await page.keyboard.press('Enter');
  await expect(screen.titleField(page)).toHaveValue('Tessarine integration');
  await expect(page.locator('.list-title')).toHaveText('Tessarine');
  await expect(screen.folderRow(page, 'Tessarine')).toHaveClass(/\bon\b/);

  // A command on the open note.
  await openPalette(page);
  await page.keyboard.type('archive');
  await expect(activeRow(page).locator('.label')).toHaveText('Archive');
  await page.keyboard.press('ArrowDown');
  await expect(activeRow(page).locator('.label')).toHaveText('Archive Note');
  await expect(activeRow(page).locator('.hint')).toHaveText('Action · Move to Archive');
  await page.keyboard.press('Enter');
  await expect(screen.countOf(screen.scopeRow(page, 'Archive'))).toHaveText('1');
  await storeWhere(page, (s) => noteByTitle(s, 'Tessarine integration').archivedAt !== null);

  // The same note, archived, offers to come back.
  await screen.scopeRow(page, 'Archive').click();
  await screen.noteRow(page, 'Tessarine integration').click();
  await openPalette(page);
  await page.keyboard.type('unarchive');
  await expect(activeRow(page).locator('.label')).toHaveText('Unarchive Note');
  await page.keyboard.press('Enter');
  await expect(screen.countOf(screen.scopeRow(page, 'Archive'))).toHaveText('0');
  await storeWhere(page, (s) => noteByTitle(s, 'Tessarine integration').archivedAt === null);

  // Nothing matches: said so; Escape closes; a press outside closes too.
  await openPalette(page);
  await page.keyboard.type('no such thing at all');
  await expect(palette(page).locator('.command-palette-empty')).toHaveText('No matching commands');
  await page.keyboard.press('Escape');
  await expect(palette(page)).toHaveCount(0);
  await openPalette(page);
  await page.mouse.click(5, 5);
  await expect(palette(page)).toHaveCount(0);

  // Settings… opens the dialog; a new note from the palette lands as the
  // list's button would put it.
  await openPalette(page);
  await page.keyboard.type('settings');
  await page.keyboard.press('Enter');
  await expect(page.locator('.settings-modal')).toBeVisible();
  await page.keyboard.press('Escape');
  await screen.folderRow(page, 'Research').click();
  await openPalette(page);
  await page.keyboard.type('new note');
  await expect(activeRow(page).locator('.label')).toHaveText('New Note');
  await page.keyboard.press('Enter');
  await expect(screen.titleField(page)).toBeFocused();
  await page.keyboard.type('Found through the palette');
  await expect(screen.countOf(screen.folderRow(page, 'Research'))).toHaveText('2');
  const store = await storeWhere(page, (s) =>
    s.notes.some((n) => n.title === 'Found through the palette'),
  );
  expect(noteByTitle(store, 'Found through the palette').folderId).toBe(
    folderByName(store, 'Research').id,
  );
});

/** Presses on `from`, moves the pointer in steps to `to` and, unless told not to, lets go. */
async function drag(page: Page, from: Locator, to: Locator | { x: number; y: number }) {
  const a = await from.boundingBox();
  const b = 'x' in to ? { ...to, width: 0, height: 0 } : await to.boundingBox();
  if (!a || !b) throw new Error('nothing to drag or nowhere to drop');
  const start = { x: a.x + a.width / 2, y: a.y + a.height / 2 };
  const end = { x: b.x + b.width / 2, y: b.y + b.height / 2 };
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move(start.x + 4, start.y + 4);
  await page.mouse.move(end.x, end.y, { steps: 8 });
  return {
    drop: () => page.mouse.up(),
  };
}

test('drag and drop: a note onto a folder, folders into folders and to the top level, refusals leave all in place', async ({
  page,
}) => {
  await openLibrary(page);
  const before = await readStore(page);

  // A press and a release a few pixels apart is still a click.
  const quick = screen.noteRow(page, 'Quick capture ideas');
  const box = await quick.boundingBox();
  await page.mouse.move((box?.x ?? 0) + 20, (box?.y ?? 0) + 10);
  await page.mouse.down();
  await page.mouse.move((box?.x ?? 0) + 23, (box?.y ?? 0) + 12);
  await page.mouse.up();
  await expect(screen.titleField(page)).toHaveValue('Quick capture ideas');

  // The note onto Research: the row under the pointer shows where it goes.
  let move = await drag(page, quick, screen.folderRow(page, 'Research'));
  await expect(screen.folderRow(page, 'Research')).toHaveClass(/\bdrop-target\b/);
  await expect(quick).toHaveClass(/\bdragging\b/);
  await move.drop();
  await expect(quick.locator('.meta')).toHaveText('Research');
  await expect(screen.folderRow(page, 'Research')).not.toHaveClass(/\bdrop-target\b/);
  await expect(screen.countOf(screen.scopeRow(page, 'Inbox'))).toHaveText('0');
  await expect(screen.countOf(screen.folderRow(page, 'Research'))).toHaveText('2');

  // The Inbox row is no place to drop: the note stays.
  move = await drag(page, quick, screen.scopeRow(page, 'Inbox'));
  await move.drop();
  // Ideas into Work: it becomes Work's first subfolder.
  move = await drag(page, screen.folderRow(page, 'Ideas'), screen.folderRow(page, 'Work'));
  await expect(screen.folderRow(page, 'Work')).toHaveClass(/\bdrop-target\b/);
  await move.drop();
  const nestedUnderWork = async () =>
    page
      .locator('.folder-tree .row.folder')
      .evaluateAll((rows) =>
        rows.map((r) => [
          r.querySelector('.name')?.textContent,
          (r as HTMLElement).style.getPropertyValue('--depth').trim(),
        ]),
      );
  await expect.poll(nestedUnderWork).toEqual([
    ['Work', '0'],
    ['Ideas', '1'],
    ['Product', '1'],
    ['Design', '1'],
    ['Engineering', '1'],
    ['Products', '0'],
    ['Vexalune', '1'],
    ['Tessarine', '1'],
    ['Research', '0'],
  ]);
  await expect(quick.locator('.meta')).toHaveText('Research');

  // Work onto its own subfolder is refused; nothing moves.
  move = await drag(page, screen.folderRow(page, 'Work'), screen.folderRow(page, 'Design'));
  await move.drop();
  // Products onto the tree's empty space: first at the top level.
  const tree = screen.sidebar(page).locator('.folder-tree');
  const treeBox = await tree.boundingBox();
  move = await drag(page, screen.folderRow(page, 'Products'), {
    x: (treeBox?.x ?? 0) + 40,
    y: (treeBox?.y ?? 0) + (treeBox?.height ?? 0) - 4,
  });
  await expect(tree).toHaveClass(/\bdrop-target-root\b/);
  await move.drop();
  await expect(tree).not.toHaveClass(/\bdrop-target-root\b/);
  await expect
    .poll(async () =>
      (await nestedUnderWork()).filter(([, depth]) => depth === '0').map(([name]) => name),
    )
    .toEqual(['Products', 'Work', 'Research']);

  const store = await storeWhere(
    page,
    (s) => folderByName(s, 'Products').siblingOrder < folderByName(s, 'Work').siblingOrder,
  );
  expect(noteByTitle(store, 'Quick capture ideas').folderId).toBe(
    folderByName(store, 'Research').id,
  );
  expect(folderByName(store, 'Ideas').parentId).toBe(folderByName(store, 'Work').id);
  const workChildren = store.folders
    .filter((f) => f.parentId === folderByName(store, 'Work').id)
    .sort((a, b) => a.siblingOrder - b.siblingOrder)
    .map((f) => f.name);
  expect(workChildren).toEqual(['Ideas', 'Product', 'Design', 'Engineering']);
  // The refused drop left Work where it was.
  expect(folderByName(store, 'Work').parentId).toBeNull();
  expect(folderByName(store, 'Design').parentId).toBe(folderByName(before, 'Work').id);
  // A drag moves; it never edits.
  expect(noteByTitle(store, 'Quick capture ideas').revision).toBe(1);
});
