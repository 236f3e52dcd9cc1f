// Folders, moving notes and folders, archive and trash, duplicates, search
// and sort: the library kept in order as a user does it.
import type { Page } from '@playwright/test';
import { expect, openLibrary, test, writeNote } from './journey';
import * as screen from '../browser/screen';
import { folderByName, inboxOf, noteByTitle, readStore, storeWhere } from './store';

const prompt = (page: Page) => page.locator('.modal-backdrop .modal');
const moveDialog = (page: Page) => page.locator('.command-palette[role="dialog"]');
const moveRows = (page: Page) => moveDialog(page).locator('.command-palette-row');

async function topLevelFolders(page: Page) {
  await expect(screen.folderRow(page, 'Ideas')).toHaveAttribute('style', /--depth: 0/);
  return page
    .locator('.folder-tree .row.folder')
    .evaluateAll((rows) =>
      rows
        .filter((r) => (r as HTMLElement).style.getPropertyValue('--depth').trim() === '0')
        .map((r) => r.querySelector('.name')?.textContent),
    );
}

async function folderMenu(page: Page, name: string, item: string) {
  await screen.folderRow(page, name).click({ button: 'right' });
  await screen.menuItem(page, item).click();
}
async function noteMenu(page: Page, title: string, item: string) {
  await screen.noteRow(page, title).click({ button: 'right' });
  await screen.menuItem(page, item).click();
}

test('folders: created, nested, renamed, and deleted only once empty', async ({ page }) => {
  await openLibrary(page);
  const before = (await readStore(page)).folders.length;

  await screen.sidebar(page).locator('button.section-add[aria-label="Add folder"]').click();
  await expect(prompt(page).locator('h3')).toHaveText('New folder');
  await expect(prompt(page).locator('label')).toHaveText('Folder name');
  await expect(prompt(page).locator('input')).toBeFocused();
  // A blank name is not taken; Escape leaves without a folder.
  await page.keyboard.type('   ');
  await page.keyboard.press('Enter');
  await prompt(page).getByRole('button', { name: 'Create' }).click();
  await expect(prompt(page)).toBeVisible();
  await prompt(page).locator('input').click();
  await page.keyboard.press('Escape');
  await expect(prompt(page)).toHaveCount(0);

  await screen.sidebar(page).locator('.foot button', { hasText: 'New folder' }).click();
  await page.keyboard.type('  Travel  ');
  await page.keyboard.press('Enter');
  await expect(screen.folderRow(page, 'Travel')).toBeVisible();
  await expect(screen.countOf(screen.folderRow(page, 'Travel'))).toHaveText('0');

  await folderMenu(page, 'Travel', 'New subfolder');
  await expect(prompt(page).locator('label')).toHaveText('Subfolder name');
  await page.keyboard.type('Rome');
  await prompt(page).getByRole('button', { name: 'Create' }).click();
  await expect(screen.folderRow(page, 'Rome')).toHaveAttribute('style', /--depth: 1/);
  await expect(screen.folderRow(page, 'Travel').locator('.folder-chevron')).toHaveClass(/\bopen\b/);

  let store = await storeWhere(page, (s) => s.folders.length === before + 2);
  const travel = folderByName(store, 'Travel');
  expect(travel.parentId).toBeNull();
  expect(folderByName(store, 'Rome').parentId).toBe(travel.id);

  await folderMenu(page, 'Travel', 'Rename');
  await expect(prompt(page).locator('h3')).toHaveText('Rename folder');
  await expect(prompt(page).locator('input')).toHaveValue('Travel');
  await page.keyboard.type('Trips');
  await prompt(page).getByRole('button', { name: 'Save' }).click();
  await expect(screen.folderRow(page, 'Trips')).toBeVisible();
  store = await storeWhere(page, (s) => s.folders.some((f) => f.name === 'Trips'));
  expect(folderByName(store, 'Trips').id).toBe(travel.id);

  // A folder with a subfolder stays, and says why.
  await folderMenu(page, 'Trips', 'Delete');
  await expect(screen.banner(page)).toHaveClass(/\berror\b/);
  await expect(screen.banner(page)).toContainText(
    'This folder has subfolders. Move or delete them first.',
  );
  await screen.banner(page).getByRole('button', { name: 'Dismiss' }).click();
  await expect(screen.banner(page)).toHaveCount(0);
  await folderMenu(page, 'Rome', 'Delete');
  await expect(screen.folderRow(page, 'Rome')).toHaveCount(0);

  // A note made while the folder is shown goes into it; the folder then stays.
  await screen.folderRow(page, 'Trips').click();
  await expect(page.locator('.list-title')).toHaveText('Trips');
  await expect(page.locator('.pane.list .empty')).toHaveText('No notes here yet');
  await page.locator('.pane.list button[title="New note"]').click();
  await expect(screen.titleField(page)).toBeFocused();
  await page.keyboard.type('Packing list');
  await expect(screen.countOf(screen.folderRow(page, 'Trips'))).toHaveText('1');
  await folderMenu(page, 'Trips', 'Delete');
  await expect(screen.banner(page)).toContainText(
    'This folder still contains notes. Move them elsewhere first.',
  );
  store = await storeWhere(page, (s) => s.notes.some((n) => n.title === 'Packing list'));
  expect(noteByTitle(store, 'Packing list').folderId).toBe(travel.id);
  expect(store.folders.map((f) => f.name)).toContain('Trips');
  expect(store.folders.map((f) => f.name)).not.toContain('Rome');

  // Its note moved out to the Inbox, the folder can go.
  await noteMenu(page, 'Packing list', 'Move to…');
  await moveDialog(page).locator('input').fill('inbox');
  await page.keyboard.press('Enter');
  await expect(page.locator('.pane.list .empty')).toHaveText('No notes here yet');
  // Deleting the folder on show goes back to All Notes.
  await folderMenu(page, 'Trips', 'Delete');
  await expect(screen.folderRow(page, 'Trips')).toHaveCount(0);
  await expect(page.locator('.list-title')).toHaveText('All Notes');
  await expect(screen.noteRows(page).first()).toHaveClass(/\bon\b/);
  store = await storeWhere(page, (s) => !s.folders.some((f) => f.name === 'Trips'));
  expect(noteByTitle(store, 'Packing list').folderId).toBe(inboxOf(store).id);
});

test('moving: a note through the folder chooser, folders to the top level and into another', async ({
  page,
}) => {
  await openLibrary(page);
  const original = noteByTitle(await readStore(page), 'Quick capture ideas');

  await noteMenu(page, 'Quick capture ideas', 'Move to…');
  await expect(moveDialog(page)).toHaveAccessibleName('Move note to…');
  await expect(moveDialog(page).locator('input')).toBeFocused();
  // Every folder can take a note; there is no top level for a note.
  await expect(moveRows(page).filter({ hasText: 'Top level' })).toHaveCount(0);
  await expect(moveRows(page).locator('[disabled]')).toHaveCount(0);
  await page.keyboard.type('eng');
  await expect(moveRows(page).locator('.label')).toHaveText(['Engineering']);
  await expect(moveRows(page).locator('.hint')).toHaveText(['Work / Engineering']);
  await page.keyboard.press('Enter');
  await expect(moveDialog(page)).toHaveCount(0);
  await expect(screen.noteRow(page, 'Quick capture ideas').locator('.meta')).toHaveText(
    'Work / Engineering',
  );
  await expect(screen.countOf(screen.scopeRow(page, 'Inbox'))).toHaveText('0');
  await expect(screen.countOf(screen.folderRow(page, 'Engineering'))).toHaveText('2');
  await expect(screen.countOf(screen.folderRow(page, 'Work'))).toHaveText('3');

  let store = await storeWhere(
    page,
    (s) => noteByTitle(s, 'Quick capture ideas').folderId === folderByName(s, 'Engineering').id,
  );
  // Moving is no edit of the text.
  expect(noteByTitle(store, 'Quick capture ideas').revision).toBe(original.revision);
  expect(noteByTitle(store, 'Quick capture ideas').content).toEqual(original.content);

  // A folder to the top level: "Top level" comes first and is the one chosen
  // by Enter; the folder itself cannot be chosen.
  await folderMenu(page, 'Ideas', 'Move to…');
  await expect(moveDialog(page)).toHaveAccessibleName('Move folder to…');
  await expect(moveRows(page).first()).toHaveText('Top level');
  await expect(moveRows(page).first()).toHaveClass(/\bactive\b/);
  await expect(moveRows(page).filter({ hasText: /^Ideas/ })).toBeDisabled();
  await page.keyboard.press('Enter');
  expect(await topLevelFolders(page)).toEqual(['Ideas', 'Work', 'Products', 'Research']);
  await expect(screen.folderRow(page, 'Ideas')).toHaveAttribute('style', /--depth: 0/);

  // Work into Research: Work and what lies in it are no targets.
  await folderMenu(page, 'Work', 'Move to…');
  for (const name of ['Work', 'Product', 'Design', 'Engineering']) {
    await expect(
      moveRows(page).filter({ has: page.locator('.label', { hasText: new RegExp(`^${name}$`) }) }),
    ).toBeDisabled();
  }
  await moveRows(page)
    .filter({ has: page.locator('.label', { hasText: /^Research$/ }) })
    .click();
  await expect(screen.folderRow(page, 'Work')).toHaveAttribute('style', /--depth: 1/);
  await expect(screen.countOf(screen.folderRow(page, 'Research'))).toHaveText('4');
  await expect(screen.noteRow(page, 'Quick capture ideas').locator('.meta')).toHaveText(
    'Research / Work / Engineering',
  );

  store = await storeWhere(
    page,
    (s) => folderByName(s, 'Work').parentId === folderByName(s, 'Research').id,
  );
  const topLevel = store.folders
    .filter((f) => f.parentId === null && f.protectedRole === null)
    .sort((a, b) => a.siblingOrder - b.siblingOrder)
    .map((f) => f.name);
  expect(topLevel).toEqual(['Ideas', 'Products', 'Research']);
  expect(folderByName(store, 'Engineering').parentId).toBe(folderByName(store, 'Work').id);
});

test('archive and trash: notes leave the list, wait in their scope, and come back', async ({
  page,
}) => {
  await openLibrary(page);
  await screen.noteRow(page, 'Design principles').click();
  await expect(screen.titleField(page)).toHaveValue('Design principles');
  // The editor's note actions button opens the same menu.
  await page.locator('header.top.toolbar button[title="Note actions"]').click();
  await screen.menuItem(page, 'Archive').click();
  await expect(screen.noteRow(page, 'Design principles')).toHaveCount(0);
  await expect(screen.countOf(screen.scopeRow(page, 'Archive'))).toHaveText('1');
  await expect(screen.countOf(screen.scopeRow(page, 'All Notes'))).toHaveText('5');
  // The first remaining note is opened in its place.
  await expect(screen.noteRows(page).first()).toHaveClass(/\bon\b/);

  await screen.noteRow(page, 'Storage adapter').click({ button: 'right' });
  await expect(screen.menuItem(page, 'Move to Trash')).toHaveClass(/\bdanger\b/);
  await screen.menuItem(page, 'Move to Trash').click();
  await expect(screen.countOf(screen.scopeRow(page, 'Trash'))).toHaveText('1');
  await expect(screen.countOf(screen.folderRow(page, 'Work'))).toHaveText('0');

  let store = await storeWhere(page, (s) => noteByTitle(s, 'Storage adapter').trashedAt !== null);
  expect(noteByTitle(store, 'Design principles').archivedAt).toEqual(expect.any(Number));
  expect(noteByTitle(store, 'Design principles').trashedAt).toBeNull();
  expect(noteByTitle(store, 'Storage adapter').archivedAt).toBeNull();
  expect(store.notes.every((n) => n.revision === 1)).toBe(true);

  await screen.scopeRow(page, 'Archive').click();
  await expect(page.locator('.list-title')).toHaveText('Archive');
  await expect.poll(() => screen.listTitles(page)).toEqual(['Design principles']);
  await noteMenu(page, 'Design principles', 'Unarchive');
  await expect(page.locator('.pane.list .empty')).toHaveText('No notes here yet');
  await expect(screen.countOf(screen.scopeRow(page, 'Archive'))).toHaveText('0');

  await screen.scopeRow(page, 'Trash').click();
  await expect.poll(() => screen.listTitles(page)).toEqual(['Storage adapter']);
  await noteMenu(page, 'Storage adapter', 'Restore from Trash');
  await expect(screen.countOf(screen.scopeRow(page, 'Trash'))).toHaveText('0');
  await expect(screen.countOf(screen.scopeRow(page, 'All Notes'))).toHaveText('6');
  await storeWhere(page, (s) => s.notes.every((n) => !n.archivedAt && !n.trashedAt));

  // A duplicate is a new note beside its source, with the same text.
  await screen.scopeRow(page, 'All Notes').click();
  await noteMenu(page, 'Tessarine integration', 'Duplicate');
  await expect(screen.titleField(page)).toHaveValue('Tessarine integration (copy)');
  await expect(screen.noteRow(page, 'Tessarine integration (copy)')).toHaveClass(/\bon\b/);
  await expect(screen.countOf(screen.folderRow(page, 'Tessarine'))).toHaveText('2');
  store = await storeWhere(page, (s) => s.notes.length === 7);
  const source = noteByTitle(store, 'Tessarine integration');
  const copy = noteByTitle(store, 'Tessarine integration (copy)');
  expect(copy.id).not.toBe(source.id);
  expect(copy).toMatchObject({
    folderId: source.folderId,
    content: source.content,
    plainText: source.plainText,
    revision: 1,
  });
});

test('search and sort: results in this view or all notes, and the four orders', async ({
  page,
}) => {
  await openLibrary(page);
  await screen.folderRow(page, 'Design').click();
  await writeNote(page, 'Zucchini recipes', 'Grill them with lemon');
  await screen.scopeRow(page, 'Inbox').click();
  await writeNote(page, 'Lunch with Ana', 'She suggests zucchini soup');

  const search = screen.sidebar(page).locator('.searchbox input');
  await expect(search).toHaveAttribute('placeholder', 'Search notes');
  await screen.folderRow(page, 'Design').click();
  await expect
    .poll(() => screen.listTitles(page))
    .toEqual(['Zucchini recipes', 'Design principles']);
  // Ctrl+F from the note's title goes to the search field.
  await screen.titleField(page).click();
  await page.keyboard.press('Control+f');
  await expect(search).toBeFocused();
  await page.keyboard.type('ZUCCHINI');
  await expect(page.locator('.list-title')).toHaveText('Search results');
  await expect(page.locator('.search-scope button.on')).toHaveText('This view');
  // Each typed letter lists again; the answer to the whole word comes last.
  await expect.poll(() => screen.listTitles(page)).toEqual(['Zucchini recipes']);
  await page.locator('.search-scope').getByRole('button', { name: 'All notes' }).click();
  await expect(page.locator('.search-scope button.on')).toHaveText('All notes');
  await expect(screen.noteRows(page)).toHaveCount(2);
  await expect.poll(() => screen.listTitles(page)).toEqual(['Lunch with Ana', 'Zucchini recipes']);
  await search.fill('no such words anywhere');
  await expect(page.locator('.pane.list .empty')).toHaveText('No notes match your search');
  await expect(screen.titleField(page)).toHaveCount(0);
  // Choosing a scope empties the search.
  await screen.scopeRow(page, 'All Notes').click();
  await expect(search).toHaveValue('');
  await expect(page.locator('.search-scope')).toHaveCount(0);
  await expect(screen.noteRows(page)).toHaveCount(8);

  const open = await screen.titleField(page).inputValue();
  const sortBy = async (label: string) => {
    await page.locator('button.sort-tool').click();
    await screen.menuItem(page, label).click();
    await expect(page.locator('.sort-tool-label')).toHaveText(label);
  };
  await sortBy('Title A–Z');
  await expect
    .poll(() => screen.listTitles(page))
    .toEqual([
      'Design principles',
      'Lunch with Ana',
      'Quick capture ideas',
      'Storage adapter',
      'Tessarine integration',
      'Vexalune — a calmer place to think',
      'What old note apps got right',
      'Zucchini recipes',
    ]);
  await page.locator('button.sort-tool').click();
  await expect(screen.menuItem(page, '✓ Title A–Z')).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(page.locator('.context-menu')).toHaveCount(0);
  await sortBy('Title Z–A');
  await expect.poll(async () => (await screen.listTitles(page))[0]).toBe('Zucchini recipes');
  await sortBy('Oldest');
  await expect
    .poll(() => screen.listTitles(page))
    .toEqual([
      'What old note apps got right',
      'Tessarine integration',
      'Quick capture ideas',
      'Storage adapter',
      'Design principles',
      'Vexalune — a calmer place to think',
      'Zucchini recipes',
      'Lunch with Ana',
    ]);
  // Sorting never changes the open note.
  await expect(screen.titleField(page)).toHaveValue(open);

  // The order is remembered; the search is not.
  await storeWhere(
    page,
    (s) =>
      JSON.stringify(s.preferences?.sort) ===
      JSON.stringify({ key: 'updatedAt', direction: 'asc' }),
  );
  // The search still covers all notes: choosing a scope kept that choice.
  await search.fill('zucchini');
  await expect(page.locator('.search-scope button.on')).toHaveText('All notes');
  await expect(screen.noteRows(page)).toHaveCount(2);
  await page.reload();
  await expect(page.locator('.sort-tool-label')).toHaveText('Oldest');
  await expect(search).toHaveValue('');
  await expect(screen.noteRows(page)).toHaveCount(8);
});
