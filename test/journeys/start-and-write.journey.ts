// First start, writing a note and formatting it, as a user does them in a
// browser tab; each journey checks the screen and what IndexedDB holds.
import { expect, openLibrary, openWithNewNote, test } from './journey';
import * as screen from '../browser/screen';
import { strikeKeys } from '../browser/keyboard';
import { folderByName, inboxOf, nodes, noteByTitle, readStore, storeWhere, textOf } from './store';
import firstStart from '../fixtures/first-start.json' with { type: 'json' };

const DEMO_TITLES = firstStart.noteTitles;

test('first start: the demo library, newest first, its first note open, the view remembered', async ({
  page,
}) => {
  await openLibrary(page);
  await expect(page.locator('.list-title')).toHaveText('All Notes');
  await expect.poll(() => screen.listTitles(page)).toEqual(DEMO_TITLES);
  await expect(screen.noteRows(page).first()).toHaveClass(/\bon\b/);
  await expect(screen.noteRows(page).first().locator('.meta')).toHaveText('Products / Vexalune');
  await expect(screen.titleField(page)).toHaveValue(DEMO_TITLES[0] as string);
  await expect(page.locator('.doc-meta')).toContainText('Products / Vexalune');
  await expect(page.locator('.doc-meta')).toContainText(String(new Date().getFullYear()));

  for (const [name, count] of [
    ['All Notes', '6'],
    ['Inbox', '1'],
    ['Archive', '0'],
    ['Trash', '0'],
  ] as const) {
    await expect(screen.countOf(screen.scopeRow(page, name))).toHaveText(count);
  }
  await expect(screen.scopeRow(page, 'All Notes')).toHaveClass(/\bon\b/);
  // The Inbox stands in the Library section only; the other folders are open.
  await expect(screen.sidebar(page).locator('.folder-tree .row.folder .name')).toHaveText(
    firstStart.folderTree,
  );
  await expect(screen.countOf(screen.folderRow(page, 'Work'))).toHaveText('2');
  await expect(screen.countOf(screen.folderRow(page, 'Products'))).toHaveText('2');
  await expect(screen.countOf(screen.folderRow(page, 'Ideas'))).toHaveText('0');
  await expect(page.locator('.sort-tool-label')).toHaveText('Newest');
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
  await expect(page.locator('html')).toHaveAttribute('data-text-size', 'medium');
  await expect(page.locator('.pane.sidebar .brand')).toHaveText('Vexalune');
  // Outside the shell there is no sync indicator.
  await expect(page.locator('.status.sync')).toHaveCount(0);

  // The store: ten folders with one protected Inbox, six notes never saved,
  // and the view written back shortly after the start.
  const store = await storeWhere(page, (s) => s.preferences !== null);
  expect(store.folders).toHaveLength(10);
  expect(store.folders.filter((f) => f.protectedRole === 'inbox').map((f) => f.name)).toEqual([
    'Inbox',
  ]);
  expect(store.notes.map((n) => n.title).sort()).toEqual([...DEMO_TITLES].sort());
  expect(store.notes.every((n) => n.revision === 1 && !n.archivedAt && !n.trashedAt)).toBe(true);
  const first = noteByTitle(store, DEMO_TITLES[0] as string);
  expect(first.folderId).toBe(folderByName(store, 'Vexalune').id);
  expect(store.preferences).toMatchObject({
    selectedScope: { kind: 'all' },
    selectedNoteId: first.id,
    sort: { key: 'updatedAt', direction: 'desc' },
    theme: 'light',
    textSize: 'medium',
    paneWidths: { sidebar: 220, list: 330 },
    sidebarPaneCollapsed: false,
    noteListPaneCollapsed: false,
  });
  const topLevel = store.folders.filter((f) => f.parentId === null).map((f) => f.id);
  expect([...(store.preferences?.expandedFolderIds as string[])].sort()).toEqual(topLevel.sort());
});

test('writing: a new note lands in the Inbox, saves itself, and is there after a reload', async ({
  page,
}) => {
  await openLibrary(page);
  await page.locator('.pane.list button[title="New note"]').click();
  // From All Notes the note goes to the Inbox folder, shown as that folder.
  await expect(page.locator('.list-title')).toHaveText('Inbox');
  await expect(screen.titleField(page)).toBeFocused();
  await expect(screen.titleField(page)).toHaveAttribute('placeholder', 'Untitled');
  await expect(screen.noteRows(page).first().locator('.name')).toHaveText('Untitled');
  await expect(screen.noteRows(page).first().locator('.preview')).toHaveText('Empty note');
  await expect(page.locator('.pane.editor .tiptap p.is-editor-empty')).toHaveAttribute(
    'data-placeholder',
    'Start writing…',
  );

  await page.keyboard.type('Groceries for Sunday');
  // Enter leaves the title for the start of the body.
  await page.keyboard.press('Enter');
  await expect(screen.titleField(page)).toHaveValue('Groceries for Sunday');
  await page.keyboard.type('Apples, pears and a loaf of bread');
  await expect(page.locator('.toolbar-end .status.editing')).toHaveText('Editing…');
  await expect(page.locator('.toolbar-end .status.saved')).toHaveText('Saved');
  const row = screen.noteRow(page, 'Groceries for Sunday');
  await expect(row.locator('.preview')).toHaveText('Apples, pears and a loaf of bread');
  await expect(row.locator('.meta')).toHaveText('Inbox');
  await expect(screen.countOf(screen.scopeRow(page, 'Inbox'))).toHaveText('2');
  await expect(screen.countOf(screen.scopeRow(page, 'All Notes'))).toHaveText('7');

  const store = await readStore(page);
  const note = noteByTitle(store, 'Groceries for Sunday');
  expect(note.folderId).toBe(inboxOf(store).id);
  expect(note.plainText).toBe('Apples, pears and a loaf of bread');
  expect(note.revision).toBeGreaterThan(1);
  expect(note.content.type).toBe('doc');

  // A few more words, then straight to another note: nothing typed is lost.
  await screen.body(page).click();
  await page.keyboard.press('End');
  await page.keyboard.type(', and milk');
  await screen.noteRow(page, 'Quick capture ideas').click();
  await expect(screen.titleField(page)).toHaveValue('Quick capture ideas');
  await storeWhere(page, (s) =>
    s.notes.some((n) => n.plainText === 'Apples, pears and a loaf of bread, and milk'),
  );

  // After a reload the Inbox folder and the last chosen note come back.
  await storeWhere(
    page,
    (s) => s.preferences?.selectedNoteId === noteByTitle(s, 'Quick capture ideas').id,
  );
  await page.reload();
  await expect(page.locator('.list-title')).toHaveText('Inbox');
  await expect(screen.titleField(page)).toHaveValue('Quick capture ideas');
  await screen.noteRow(page, 'Groceries for Sunday').click();
  await expect(screen.titleField(page)).toHaveValue('Groceries for Sunday');
  await expect(screen.body(page)).toHaveText('Apples, pears and a loaf of bread, and milk');
});

test('formatting: toolbar buttons, keys and typed shortcuts shape the note and its stored document', async ({
  page,
}) => {
  await openWithNewNote(page, 'Release plan', 'Milestones');
  // The first line becomes a heading through the toolbar.
  await screen.tool(page, 'Heading').click();
  await expect(screen.body(page).locator('h2')).toHaveText('Milestones');
  await expect(screen.tool(page, 'Heading')).toHaveClass(/\bactive\b/);
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  await expect(screen.tool(page, 'Heading')).not.toHaveClass(/\bactive\b/);

  await screen.tool(page, 'Bold').click();
  await page.keyboard.type('ship it');
  await expect(screen.tool(page, 'Bold')).toHaveClass(/\bactive\b/);
  await screen.tool(page, 'Bold').click();
  await strikeKeys(page, ' then {Control+i}relax{Control+i}{Enter}');

  await screen.tool(page, 'Bulleted list').click();
  await strikeKeys(page, 'design{Enter}build{Enter}{Enter}');
  await screen.tool(page, 'Numbered list').click();
  await strikeKeys(page, 'first{Enter}{Enter}');
  await screen.tool(page, 'Checklist').click();
  await strikeKeys(page, 'book the room{Enter}{Enter}');
  // Typed shortcuts give what the toolbar has no button for.
  await page.keyboard.type('---');
  await page.keyboard.type('``` ');
  await page.keyboard.type('make release');

  const doc = screen.body(page);
  await expect(doc.locator('p strong')).toHaveText('ship it');
  await expect(doc.locator('p em')).toHaveText('relax');
  await expect(doc.locator('ul:not([data-type]) > li')).toHaveText(['design', 'build']);
  await expect(doc.locator('ol > li')).toHaveText(['first']);
  await expect(doc.locator('ul[data-type="taskList"] li > div')).toHaveText(['book the room']);
  await expect(doc.locator('hr')).toHaveCount(1);
  await expect(doc.locator('pre code')).toHaveText('make release');

  // A quote put around a paragraph that is already written.
  await doc.locator('p strong').click();
  await screen.tool(page, 'Quote').click();
  await expect(doc.locator('blockquote strong')).toHaveText('ship it');
  await expect(screen.tool(page, 'Quote')).toHaveClass(/\bactive\b/);
  // Ticking the checklist item.
  await doc.locator('ul[data-type="taskList"] li input[type="checkbox"]').check();
  await expect(page.locator('.toolbar-end .status.saved')).toHaveText('Saved');

  const store = await storeWhere(page, (s) =>
    nodes(noteByTitle(s, 'Release plan').content).some(
      (n) => n.type === 'taskItem' && n.attrs?.checked === true,
    ),
  );
  const note = noteByTitle(store, 'Release plan');
  const all = nodes(note.content);
  const types = new Set(all.map((n) => n.type));
  for (const type of [
    'heading',
    'blockquote',
    'bulletList',
    'orderedList',
    'taskList',
    'horizontalRule',
    'codeBlock',
  ]) {
    expect(types, type).toContain(type);
  }
  expect(all.find((n) => n.type === 'heading')?.attrs?.level).toBe(2);
  const marked = (mark: string) =>
    all.filter((n) => n.marks?.some((m) => m.type === mark)).map((n) => n.text);
  expect(marked('bold')).toEqual(['ship it']);
  expect(marked('italic')).toEqual(['relax']);
  expect(textOf(all.find((n) => n.type === 'codeBlock') as never)).toBe('make release');
  expect(note.plainText).toContain('Milestones');
  expect(note.plainText).toContain('make release');

  // Undo takes back the last change, redo brings it again.
  await doc.locator('pre code').click();
  await page.keyboard.press('End');
  await page.keyboard.type(' now');
  await expect(doc.locator('pre code')).toHaveText('make release now');
  await screen.tool(page, 'Undo').click();
  await expect(doc.locator('pre code')).toHaveText('make release');
  await screen.tool(page, 'Redo').click();
  await expect(doc.locator('pre code')).toHaveText('make release now');
  await storeWhere(page, (s) =>
    noteByTitle(s, 'Release plan').plainText.includes('make release now'),
  );
});

test('leaving the tab with a draft not yet saved asks first, and the draft is saved', async ({
  page,
}) => {
  await openWithNewNote(page, 'Last minute', 'Call the plumber');
  await page.keyboard.type(' before noon');
  const asked = page.waitForEvent('dialog');
  const closing = page.close({ runBeforeUnload: true });
  const dialog = await asked;
  expect(dialog.type()).toBe('beforeunload');
  // The user stays; the draft is saved meanwhile.
  await dialog.dismiss();
  await closing;
  await expect(page.locator('.toolbar-end .status.saved')).toHaveText('Saved');
  const store = await storeWhere(page, (s) =>
    s.notes.some((n) => n.plainText === 'Call the plumber before noon'),
  );
  expect(noteByTitle(store, 'Last minute').revision).toBeGreaterThan(1);
  // Nothing left unsaved: the tab now closes without asking.
  page.on('dialog', () => {
    throw new Error('asked again');
  });
  await page.close({ runBeforeUnload: true });
  await expect.poll(() => page.isClosed()).toBe(true);
});
