// The window itself: themes and text sizes, panes, dialogs and keys, the view
// remembered across reloads, a damaged store, and two tabs on one library.
import type { Page } from '@playwright/test';
import { APP, expect, openLibrary, openWithNewNote, test } from './journey';
import * as screen from '../browser/screen';
import { folderByName, noteByTitle, readStore, storeWhere } from './store';

const settingsDialog = (page: Page) => page.locator('.settings-modal[role="dialog"]');
const computed = (page: Page, selector: string, property: string) =>
  page
    .locator(selector)
    .first()
    .evaluate((e, p) => getComputedStyle(e).getPropertyValue(p), property);

test('themes and text sizes: chosen in Settings, applied on Save only, kept after a reload', async ({
  page,
}) => {
  await openLibrary(page);
  const lightBackground = await computed(page, '.pane.editor', 'background-color');
  const mediumSize = parseFloat(await computed(page, '.pane.editor .tiptap', 'font-size'));

  // Chosen and cancelled: nothing changes.
  await screen.settingsButton(page).click();
  await expect(settingsDialog(page).getByRole('radio', { name: 'Light' })).toBeChecked();
  await expect(settingsDialog(page).getByRole('radio', { name: 'Medium' })).toBeChecked();
  await expect(settingsDialog(page).getByRole('button', { name: 'Save' })).toBeFocused();
  await settingsDialog(page).getByRole('radio', { name: 'Dark' }).check();
  await page.keyboard.press('Escape');
  await expect(settingsDialog(page)).toHaveCount(0);
  await expect(screen.settingsButton(page)).toBeFocused();
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');

  await screen.settingsButton(page).click();
  await expect(settingsDialog(page).getByRole('radio', { name: 'Light' })).toBeChecked();
  await settingsDialog(page).getByRole('radio', { name: 'Dark' }).check();
  await settingsDialog(page).getByRole('radio', { name: 'Large' }).check();
  // Enter on a radio button confirms the dialog.
  await page.keyboard.press('Enter');
  await expect(settingsDialog(page)).toHaveCount(0);
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
  await expect(page.locator('html')).toHaveAttribute('data-text-size', 'large');
  expect(await computed(page, '.pane.editor', 'background-color')).not.toBe(lightBackground);
  expect(parseFloat(await computed(page, '.pane.editor .tiptap', 'font-size'))).toBeGreaterThan(
    mediumSize,
  );
  await storeWhere(
    page,
    (s) => s.preferences?.theme === 'dark' && s.preferences?.textSize === 'large',
  );

  await page.reload();
  await expect(screen.noteRows(page).first()).toBeVisible();
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
  await expect(page.locator('html')).toHaveAttribute('data-text-size', 'large');
  await screen.settingsButton(page).click();
  await expect(settingsDialog(page).getByRole('radio', { name: 'Dark' })).toBeChecked();
  await settingsDialog(page).getByRole('radio', { name: 'Light' }).check();
  await settingsDialog(page).getByRole('radio', { name: 'Small' }).check();
  await settingsDialog(page).getByRole('button', { name: 'Save' }).click();
  await expect(page.locator('html')).toHaveAttribute('data-text-size', 'small');
  expect(await computed(page, '.pane.editor', 'background-color')).toBe(lightBackground);
  expect(parseFloat(await computed(page, '.pane.editor .tiptap', 'font-size'))).toBeLessThan(
    mediumSize,
  );
  await storeWhere(
    page,
    (s) => s.preferences?.theme === 'light' && s.preferences?.textSize === 'small',
  );
});

test('panes: hidden and shown, resized by keys and pointer, and the view remembered', async ({
  page,
}) => {
  await openLibrary(page);
  const separator = page.getByRole('separator', { name: 'Folder sidebar width' });
  await separator.focus();
  await page.keyboard.press('End');
  await expect(separator).toHaveAttribute('aria-valuenow', '320');
  await page.keyboard.press('Home');
  await expect(separator).toHaveAttribute('aria-valuenow', '160');
  await page.keyboard.press('ArrowRight');
  await expect(separator).toHaveAttribute('aria-valuenow', '176');
  await page.keyboard.press('ArrowUp');
  await expect(separator).toHaveAttribute('aria-valuenow', '176');

  const listSeparator = page.getByRole('separator', { name: 'Note list width' });
  const box = await listSeparator.boundingBox();
  const list = page.locator('section.pane.list');
  const before = (await list.boundingBox())?.width ?? 0;
  await page.mouse.move((box?.x ?? 0) + 2, (box?.y ?? 0) + 100);
  await page.mouse.down();
  await page.mouse.move((box?.x ?? 0) + 30, (box?.y ?? 0) + 100, { steps: 4 });
  await page.mouse.move((box?.x ?? 0) + 52, (box?.y ?? 0) + 100, { steps: 4 });
  await page.mouse.up();
  await expect(listSeparator).toHaveAttribute('aria-valuenow', '380');
  await expect
    .poll(async () => Math.round((await list.boundingBox())?.width ?? 0))
    .toBe(Math.round(before + 50));

  // A folder shown, its note open, the Library section folded.
  await screen.folderRow(page, 'Tessarine').click();
  await screen.noteRow(page, 'Tessarine integration').click();
  await screen.sidebar(page).locator('button.section-toggle', { hasText: 'Library' }).click();
  await expect(screen.scopeRow(page, 'All Notes')).toHaveCount(0);

  // Ctrl+B in the title hides the sidebar; in the body it makes text bold.
  await screen.titleField(page).click();
  await page.keyboard.press('Control+b');
  await expect(page.locator('.app')).toHaveClass(/\bsidebar-collapsed\b/);
  await expect(page.locator('aside.pane.sidebar.sidebar-rail')).toBeVisible();
  await expect(screen.sidebar(page).locator('.searchbox')).toHaveCount(0);
  await screen.body(page).click();
  await page.keyboard.press('Control+b');
  await page.keyboard.type('bold words');
  await expect(screen.body(page).locator('strong')).toHaveText('bold words');
  await expect(page.locator('.app')).toHaveClass(/\bsidebar-collapsed\b/);

  await page.locator('section.pane.list button[aria-label="Hide note list"]').click();
  await expect(page.locator('.app')).toHaveClass(/\bnote-list-collapsed\b/);
  const showList = page.locator('header.top.toolbar button[aria-label="Show note list"]');
  await expect(showList).toHaveAttribute('aria-pressed', 'false');

  const store = await storeWhere(
    page,
    (s) =>
      s.preferences?.sidebarPaneCollapsed === true && s.preferences?.noteListPaneCollapsed === true,
  );
  expect(store.preferences).toMatchObject({
    paneWidths: { sidebar: 176, list: 380 },
    sidebarLibraryCollapsed: true,
    selectedScope: {
      kind: 'folder',
      folderId: noteByTitle(store, 'Tessarine integration').folderId,
    },
    selectedNoteId: noteByTitle(store, 'Tessarine integration').id,
  });
  await storeWhere(page, (s) =>
    noteByTitle(s, 'Tessarine integration').plainText.includes('bold words'),
  );

  await page.reload();
  await expect(screen.titleField(page)).toHaveValue('Tessarine integration');
  await expect(page.locator('.app')).toHaveClass(/\bsidebar-collapsed\b/);
  await expect(page.locator('.app')).toHaveClass(/\bnote-list-collapsed\b/);
  await showList.click();
  await page.locator('aside.pane.sidebar button[aria-label="Show sidebar"]').click();
  await expect(page.locator('.list-title')).toHaveText('Tessarine');
  await expect(screen.scopeRow(page, 'All Notes')).toHaveCount(0);
  await expect(page.locator('.app')).toHaveAttribute(
    'style',
    /min\(176px, 28vw\).*min\(380px, 36vw\)/,
  );
});

test('dialogs and keys: shortcuts open dialogs, Tab stays inside, Escape and the backdrop close', async ({
  page,
}) => {
  await openLibrary(page);
  // Ctrl+Alt+N asks for a new top-level folder.
  await page.keyboard.press('Control+Alt+n');
  const prompt = page.locator('.modal-backdrop .modal');
  await expect(prompt.locator('h3')).toHaveText('New folder');
  await page.keyboard.type('Recipes');
  await page.keyboard.press('Enter');
  await expect(screen.folderRow(page, 'Recipes')).toBeVisible();
  // Pressing on the backdrop cancels.
  await page.keyboard.press('Control+Alt+n');
  await expect(prompt).toBeVisible();
  await page.mouse.click(5, 790);
  await expect(prompt).toHaveCount(0);

  // Tab goes round the Settings dialog's controls and never leaves it.
  await screen.settingsButton(page).click();
  const dialog = settingsDialog(page);
  await expect(dialog.getByRole('button', { name: 'Save' })).toBeFocused();
  await page.keyboard.press('Tab');
  await expect(dialog.getByRole('radio', { name: 'Light' })).toBeFocused();
  await page.keyboard.press('Shift+Tab');
  await expect(dialog.getByRole('button', { name: 'Save' })).toBeFocused();
  for (let i = 0; i < 12; i += 1) {
    await page.keyboard.press('Tab');
    expect(await dialog.evaluate((d) => d.contains(document.activeElement))).toBe(true);
  }
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  await expect(dialog).toHaveCount(0);

  // A context menu closes on Escape without doing anything, and on a press
  // outside it.
  await screen.noteRow(page, 'Storage adapter').click({ button: 'right' });
  await expect(screen.menuItem(page, 'Archive')).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(page.locator('.context-menu')).toHaveCount(0);
  await screen.folderRow(page, 'Recipes').click({ button: 'right' });
  await expect(page.locator('.context-menu button')).toHaveText([
    'New subfolder',
    'Rename',
    'Move to…',
    'Delete',
  ]);
  // An open menu takes the press that closes it, as a native one does: a
  // press by position, since nothing beneath the menu is clickable meanwhile.
  const outside = await page.locator('.pane.editor .doc-scroll').boundingBox();
  await page.mouse.click(outside!.x + 20, outside!.y + 300);
  await expect(page.locator('.context-menu')).toHaveCount(0);

  // The folder chooser: arrows go round the rows, Escape leaves it.
  await screen.noteRow(page, 'Storage adapter').click({ button: 'right' });
  await screen.menuItem(page, 'Move to…').click();
  const chooser = page.locator('.command-palette[role="dialog"]');
  const active = chooser.locator('.command-palette-row.active .label');
  // The pointer out of the way, the keys alone choose.
  await page.mouse.move(1, 1);
  await page.keyboard.type('re');
  await expect(chooser.locator('.command-palette-row .label')).toHaveText(['Research', 'Recipes']);
  await expect(active).toHaveText('Research');
  await page.keyboard.press('ArrowUp');
  await expect(active).toHaveText('Recipes');
  await page.keyboard.press('ArrowDown');
  await expect(active).toHaveText('Research');
  await page.keyboard.press('ArrowDown');
  await expect(active).toHaveText('Recipes');
  await page.keyboard.type('zzz');
  await expect(chooser.locator('.command-palette-empty')).toHaveText('No matching folders');
  await page.keyboard.press('Enter');
  await expect(chooser).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(chooser).toHaveCount(0);
  await expect(screen.noteRow(page, 'Storage adapter').locator('.meta')).toHaveText(
    'Work / Engineering',
  );
  const store = await readStore(page);
  expect(store.folders.map((f) => f.name)).toEqual(expect.arrayContaining(['Recipes']));
  expect(store.folders).toHaveLength(11);
  expect(noteByTitle(store, 'Storage adapter').folderId).toBe(
    folderByName(store, 'Engineering').id,
  );
});

test('a damaged library is kept aside and the window says it cannot open the store', async ({
  page,
}) => {
  await openLibrary(page);
  await storeWhere(page, (s) => s.preferences !== null);
  await page.evaluate(
    () =>
      new Promise<void>((resolve, reject) => {
        const open = indexedDB.open('vexalune');
        open.onsuccess = () => {
          const tx = open.result.transaction('library', 'readwrite');
          tx.objectStore('library').put({ schemaVersion: 9, folders: [], notes: [] }, 'snapshot');
          tx.oncomplete = () => {
            open.result.close();
            resolve();
          };
          tx.onerror = () => reject(tx.error);
        };
      }),
  );
  await page.reload();
  const error = page.locator('.app-error');
  await expect(error).toContainText('Vexalune could not open its data store.');
  await expect(error.locator('pre')).toHaveText(
    'The saved library was preserved for recovery: unsupported schema version',
  );
  await expect(screen.noteRows(page)).toHaveCount(0);
  const backups = () =>
    page.evaluate(
      () =>
        new Promise<unknown[]>((resolve) => {
          const open = indexedDB.open('vexalune');
          open.onsuccess = () => {
            const request = open.result
              .transaction('corrupt-backups')
              .objectStore('corrupt-backups')
              .getAll();
            request.onsuccess = () => {
              open.result.close();
              resolve(request.result);
            };
          };
        }),
    );
  expect(await backups()).toEqual([{ schemaVersion: 9, folders: [], notes: [] }]);
  // Retry starts again and keeps a second copy; the library is never replaced.
  await error.getByRole('button', { name: 'Retry' }).click();
  await expect.poll(async () => (await backups()).length).toBe(2);
  await expect(error.locator('pre')).toHaveText(
    'The saved library was preserved for recovery: unsupported schema version',
  );
});

test('two tabs on one library: each sees the other’s notes, and a stale edit keeps its draft', async ({
  page,
  context,
}) => {
  await openWithNewNote(page, 'Written in tab one', 'First words');
  const second = await context.newPage();
  await second.goto(APP);
  await expect(screen.noteRow(second, 'Written in tab one')).toBeVisible();
  await screen.noteRow(second, 'Written in tab one').click();
  await expect(screen.body(second)).toHaveText('First words');

  // The first tab saves a newer version; the second, still on the older
  // one, types into the same note and is told.
  await screen.body(page).click();
  await page.keyboard.press('End');
  await page.keyboard.type(' from tab one');
  await expect(page.locator('.toolbar-end .status.saved')).toHaveText('Saved');
  await screen.body(second).click();
  await second.keyboard.press('End');
  await second.keyboard.type(' from tab two');
  await expect(screen.banner(second)).toHaveText(
    /This note changed elsewhere\. Your draft is kept\. Copy it before reloading the saved version\. Retry cannot overwrite a conflicting revision\./,
  );
  await expect(second.locator('.toolbar-end .status.failed')).toContainText('Save failed');
  await expect(screen.body(second)).toHaveText('First words from tab two');
  let store = await readStore(page);
  expect(noteByTitle(store, 'Written in tab one').plainText).toBe('First words from tab one');

  // Reload asks first, then shows the saved version.
  second.once('dialog', (d) => d.accept());
  await second.locator('.toolbar-end button.retry', { hasText: 'Reload' }).click();
  await expect(screen.body(second)).toHaveText('First words from tab one');
  await second.close();
  store = await readStore(page);
  expect(noteByTitle(store, 'Written in tab one').plainText).toBe('First words from tab one');
});
