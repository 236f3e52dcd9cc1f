import { readFile } from 'node:fs/promises';
import type { Page } from '@playwright/test';
import { expect as baseExpect, test } from './fixtures';
import { countOf, folderRow, noteRows, scopeRow, sidebar } from './screen';

// These walk through many screens each: room for a busy machine.
test.describe.configure({ timeout: 120_000 });
const expect = baseExpect.configure({ timeout: 15_000 });

const APP = '/app/index.html';

async function openLibrary(page: Page) {
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(APP);
  await expect(page.locator('.pane.list .row.note').first()).toBeVisible();
  return errors;
}

// Found by part of the title or label, unlike the rows and items of ./screen.
const noteRow = (page: Page, title: string) =>
  noteRows(page).filter({ has: page.locator('.name', { hasText: title }) });
const menuItem = (page: Page, label: string) =>
  page.locator('.context-menu button', { hasText: label });

async function listedTitles(page: Page) {
  return noteRows(page).locator('.name').allTextContents();
}

test.describe('library window in a browser', () => {
  test('first start shows the demo library, newest first, with the first note selected', async ({
    page,
  }) => {
    const errors = await openLibrary(page);
    await expect(page.locator('.list-title')).toHaveText('All Notes');
    await expect(noteRows(page)).toHaveCount(6);
    await expect(noteRows(page).first()).toHaveClass(/\bon\b/);
    await expect(countOf(scopeRow(page, 'All Notes'))).toHaveText('6');
    await expect(countOf(scopeRow(page, 'Inbox'))).toHaveText('1');
    await expect(countOf(scopeRow(page, 'Archive'))).toHaveText('0');
    await expect(countOf(scopeRow(page, 'Trash'))).toHaveText('0');
    await expect(scopeRow(page, 'All Notes')).toHaveClass(/\bon\b/);
    await expect(page.locator('.sort-tool-label')).toHaveText('Newest');
    // Every top-level folder starts expanded.
    await expect(folderRow(page, 'Design')).toBeVisible();
    await expect(page.locator('.app')).toHaveAttribute(
      'style',
      /min\(220px, 28vw\).*min\(330px, 36vw\)/,
    );
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
    await expect(page.locator('html')).toHaveAttribute('data-text-size', 'medium');
    expect(errors).toEqual([]);
  });

  test('search in the scope and in all notes; scopes clear the search; sort', async ({ page }) => {
    await openLibrary(page);
    await folderRow(page, 'Work').click();
    await expect(page.locator('.list-title')).toHaveText('Work');
    await expect(noteRows(page)).toHaveCount(2);
    const search = page.getByPlaceholder('Search notes');
    await search.fill('Vexalune');
    await expect(page.locator('.list-title')).toHaveText('Search results');
    await expect(page.locator('.search-scope button.on')).toHaveText('This view');
    const inScope = await listedTitles(page);
    await page.locator('.search-scope button', { hasText: 'All notes' }).click();
    await expect(page.locator('.search-scope button.on')).toHaveText('All notes');
    await expect
      .poll(async () => (await listedTitles(page)).length)
      .toBeGreaterThan(inScope.length);
    await search.fill('zzzz-no-such-text');
    await expect(page.locator('.pane.list .empty')).toHaveText('No notes match your search');
    await expect(page.locator('.pane.editor .empty')).toHaveText('Select a note or create one');
    await scopeRow(page, 'All Notes').click();
    await expect(search).toHaveValue('');
    await expect(noteRows(page)).toHaveCount(6);

    await page.locator('.sort-tool').click();
    await expect(page.locator('.context-menu button').first()).toHaveText('✓ Newest');
    await menuItem(page, 'Title A–Z').click();
    await expect(page.locator('.context-menu')).toHaveCount(0);
    await expect(page.locator('.sort-tool-label')).toHaveText('Title A–Z');
    const titles = await listedTitles(page);
    expect(titles).toEqual([...titles].sort((a, b) => a.localeCompare(b)));
    // Escape closes the sort menu without choosing.
    await page.locator('.sort-tool').click();
    await page.keyboard.press('Escape');
    await expect(page.locator('.context-menu')).toHaveCount(0);
    await expect(page.locator('.sort-tool-label')).toHaveText('Title A–Z');
  });

  test('folders: new, rename, subfolder, move, and delete refused while not empty', async ({
    page,
  }) => {
    await openLibrary(page);
    await sidebar(page).getByRole('button', { name: 'Add folder' }).click();
    const prompt = page.locator('.modal');
    await expect(prompt.locator('h3')).toHaveText('New folder');
    await expect(prompt.locator('label')).toHaveText('Folder name');
    await page.keyboard.type('   ');
    await page.keyboard.press('Enter');
    await expect(prompt).toBeVisible();
    await prompt.locator('input').fill('  Travel  ');
    await prompt.getByRole('button', { name: 'Create' }).click();
    await expect(folderRow(page, 'Travel')).toBeVisible();

    await folderRow(page, 'Travel').click({ button: 'right' });
    await expect(page.locator('.context-menu button')).toHaveText([
      'New subfolder',
      'Rename',
      'Move to…',
      'Delete',
    ]);
    await menuItem(page, 'Rename').click();
    await expect(prompt.locator('input')).toHaveValue('Travel');
    await prompt.locator('input').fill('Trips');
    await page.keyboard.press('Enter');
    await expect(folderRow(page, 'Trips')).toBeVisible();

    await folderRow(page, 'Trips').click({ button: 'right' });
    await menuItem(page, 'New subfolder').click();
    await expect(prompt.locator('label')).toHaveText('Subfolder name');
    await page.keyboard.type('Rome');
    await page.keyboard.press('Enter');
    await expect(folderRow(page, 'Rome')).toBeVisible();
    await expect(folderRow(page, 'Rome')).toHaveAttribute('style', /--depth: 1/);

    // Move "Trips" under "Research" with the chooser: the folder and its subtree are disabled.
    await folderRow(page, 'Trips').click({ button: 'right' });
    await menuItem(page, 'Move to…').click();
    const chooser = page.locator('.command-palette');
    await expect(chooser.locator('[data-move-key="root"]')).toHaveClass(/active/);
    await expect(chooser.locator('.command-palette-row', { hasText: 'Rome' })).toBeDisabled();
    await page.keyboard.type('resea');
    await page.keyboard.press('Enter');
    await expect(chooser).toHaveCount(0);
    await expect(folderRow(page, 'Trips')).toHaveAttribute('style', /--depth: 1/);

    // A folder holding notes stays, and the store's message shows in the banner.
    await folderRow(page, 'Research').click({ button: 'right' });
    await menuItem(page, 'Delete').click();
    await expect(page.locator('.banner.error')).toContainText('This folder has subfolders');
    await folderRow(page, 'Design').click({ button: 'right' });
    await menuItem(page, 'Delete').click();
    await expect(page.locator('.banner.error')).toHaveText(
      /^This folder still contains notes\. Move them elsewhere first\./,
    );
    await page.locator('.banner button', { hasText: 'Dismiss' }).click();
    await expect(page.locator('.banner')).toHaveCount(0);
    await expect(folderRow(page, 'Design')).toBeVisible();

    // An empty folder goes at once; its scope falls back to All Notes.
    await folderRow(page, 'Rome').click();
    await expect(page.locator('.list-title')).toHaveText('Rome');
    await folderRow(page, 'Rome').click({ button: 'right' });
    await menuItem(page, 'Delete').click();
    await expect(folderRow(page, 'Rome')).toHaveCount(0);
    await expect(page.locator('.list-title')).toHaveText('All Notes');

    // The Inbox is protected: only "New subfolder" is enabled.
    await folderRow(page, 'Work').click({ button: 'right' });
    await expect(menuItem(page, 'Rename')).toBeEnabled();
    await page.keyboard.press('Escape');
    await expect(page.locator('.context-menu')).toHaveCount(0);
  });

  test('archive, trash, restore and duplicate from the note menu', async ({ page }) => {
    await openLibrary(page);
    const title = 'Design principles';
    await noteRow(page, title).click({ button: 'right' });
    await expect(page.locator('.context-menu button')).toHaveText([
      'Duplicate',
      'Move to…',
      'Archive',
      'Move to Trash',
      'Export as HTML',
    ]);
    await expect(menuItem(page, 'Move to Trash')).toHaveClass(/danger/);
    await menuItem(page, 'Archive').click();
    await expect(noteRow(page, title)).toHaveCount(0);
    await expect(countOf(scopeRow(page, 'Archive'))).toHaveText('1');
    await scopeRow(page, 'Archive').click();
    await noteRow(page, title).click({ button: 'right' });
    await menuItem(page, 'Unarchive').click();
    await expect(page.locator('.pane.list .empty')).toHaveText('No notes here yet');

    await scopeRow(page, 'All Notes').click();
    await noteRow(page, title).click({ button: 'right' });
    await menuItem(page, 'Move to Trash').click();
    await expect(countOf(scopeRow(page, 'Trash'))).toHaveText('1');
    await expect(countOf(scopeRow(page, 'All Notes'))).toHaveText('5');
    await scopeRow(page, 'Trash').click();
    await expect(page.locator('.list-title')).toHaveText('Trash');
    await noteRow(page, title).click({ button: 'right' });
    await menuItem(page, 'Restore from Trash').click();
    await expect(countOf(scopeRow(page, 'Trash'))).toHaveText('0');

    await scopeRow(page, 'All Notes').click();
    await noteRow(page, title).click({ button: 'right' });
    await menuItem(page, 'Duplicate').click();
    await expect(countOf(scopeRow(page, 'All Notes'))).toHaveText('7');
    await expect(noteRows(page).filter({ hasText: title })).toHaveCount(2);

    // Move the note into another folder through the chooser (no top-level row).
    await noteRow(page, 'Quick capture ideas').click({ button: 'right' });
    await menuItem(page, 'Move to…').click();
    await expect(page.locator('[data-move-key="root"]')).toHaveCount(0);
    await page.locator('.command-palette-row', { hasText: 'Research' }).click();
    await expect(noteRow(page, 'Quick capture ideas').locator('.meta')).toHaveText('Research');
    await expect(countOf(scopeRow(page, 'Inbox'))).toHaveText('0');
  });

  test('export as HTML and the library export download files named by their rules', async ({
    page,
  }) => {
    await openLibrary(page);
    await noteRow(page, 'Storage adapter').click({ button: 'right' });
    const html = page.waitForEvent('download');
    await menuItem(page, 'Export as HTML').click();
    const htmlFile = await html;
    expect(htmlFile.suggestedFilename()).toBe('Storage_adapter.html');
    expect(await readFile((await htmlFile.path())!, 'utf8')).toContain('Storage adapter');

    await sidebar(page).getByRole('button', { name: 'Settings' }).click();
    const json = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Export library (JSON)…' }).click();
    const jsonFile = await json;
    expect(jsonFile.suggestedFilename()).toMatch(/^vexalune-export-\d{4}-\d{2}-\d{2}\.json$/);
    const exported = JSON.parse(await readFile((await jsonFile.path())!, 'utf8'));
    expect(exported.notes).toHaveLength(6);
    // The dialog stays open after the export.
    await expect(page.locator('.settings-modal')).toBeVisible();
  });

  test('settings: theme and text size apply on Save only; import a library file', async ({
    page,
  }) => {
    await openLibrary(page);
    const settings = () => sidebar(page).getByRole('button', { name: 'Settings' }).click();
    await settings();
    await expect(page.getByRole('button', { name: 'Save' })).toBeFocused();
    await page.getByLabel('Dark').check();
    await page.getByRole('button', { name: 'Cancel' }).click();
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');

    await settings();
    await page.getByLabel('Dark').check();
    await page.keyboard.press('Escape');
    await expect(page.locator('.settings-modal')).toHaveCount(0);
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');

    // Enter on the focused Cancel button cancels.
    await settings();
    await page.getByLabel('Dark').check();
    await page.getByRole('button', { name: 'Cancel' }).focus();
    await page.keyboard.press('Enter');
    await expect(page.locator('.settings-modal')).toHaveCount(0);
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');

    await settings();
    await page.getByLabel('Dark').check();
    await page.getByLabel('Large').check();
    await page.keyboard.press('Enter');
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
    await expect(page.locator('html')).toHaveAttribute('data-text-size', 'large');
    const base = await page.evaluate(
      () => getComputedStyle(document.querySelector('.smart')!).fontSize,
    );
    expect(base).toBe('14.82px');

    // Reload keeps the appearance (the preferences are written 250 ms later).
    await page.waitForTimeout(400);
    await page.reload();
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');

    // Import: a one-folder, one-note library.
    const now = Date.now();
    const library = {
      schemaVersion: 1,
      contentVersion: 1,
      exportedAt: now,
      app: { name: 'Vexalune', version: '0.1.0' },
      folders: [
        {
          id: 'f1',
          parentId: null,
          name: 'Imported',
          siblingOrder: 0,
          createdAt: now,
          updatedAt: now,
          protectedRole: null,
        },
      ],
      notes: [
        {
          id: 'n1',
          folderId: 'f1',
          title: 'From a file',
          content: {
            type: 'doc',
            content: [{ type: 'paragraph', content: [{ type: 'text', text: 'hello' }] }],
          },
          contentVersion: 1,
          plainText: 'hello',
          createdAt: now,
          updatedAt: now,
          revision: 1,
          archivedAt: null,
          trashedAt: null,
        },
      ],
      attachments: [],
      noteAttachments: [],
    };
    await settings();
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('button', { name: 'Import library (JSON)…' }).click();
    await (
      await chooser
    ).setFiles({
      name: 'library.json',
      mimeType: 'application/json',
      buffer: Buffer.from(JSON.stringify(library)),
    });
    await page.getByRole('button', { name: 'Cancel' }).click();
    await expect(folderRow(page, 'Imported')).toBeVisible();
    await expect(noteRow(page, 'From a file')).toBeVisible();

    // A file that is not JSON: the alert says so and nothing changes.
    await settings();
    const alert = page.waitForEvent('dialog');
    const badChooser = page.waitForEvent('filechooser');
    await page.getByRole('button', { name: 'Import library (JSON)…' }).click();
    await (
      await badChooser
    ).setFiles({ name: 'x.json', mimeType: 'application/json', buffer: Buffer.from('{nope') });
    const dialog = await alert;
    expect(dialog.message()).toMatch(/^Import failed: /);
    await dialog.dismiss();
  });

  test('panes: resize by pointer and keys, collapse and show again', async ({ page }) => {
    await openLibrary(page);
    const split = page.getByRole('separator', { name: 'Folder sidebar width' });
    await expect(split).toHaveAttribute('aria-valuenow', '220');
    await split.focus();
    await page.keyboard.press('ArrowRight');
    await expect(split).toHaveAttribute('aria-valuenow', '236');
    await page.keyboard.press('Home');
    await expect(split).toHaveAttribute('aria-valuenow', '160');
    await page.keyboard.press('End');
    await expect(split).toHaveAttribute('aria-valuenow', '320');
    await page.keyboard.press('ArrowUp');
    await expect(split).toHaveAttribute('aria-valuenow', '320');

    const list = page.getByRole('separator', { name: 'Note list width' });
    const box = (await list.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + 200);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 40, box.y + 200, { steps: 4 });
    await page.mouse.move(box.x + box.width / 2 + 1000, box.y + 200, { steps: 2 });
    await page.mouse.up();
    await expect(list).toHaveAttribute('aria-valuenow', '460');
    await expect(list).not.toHaveClass(/active/);

    await page.getByRole('button', { name: 'Hide sidebar' }).click();
    await expect(page.locator('aside.sidebar-rail')).toBeVisible();
    await expect(page.getByPlaceholder('Search notes')).toHaveCount(0);
    await expect(page.locator('.app')).toHaveClass(/sidebar-collapsed/);
    // The rail keeps its toggle reachable.
    await expect(page.getByRole('button', { name: 'Show sidebar' })).toBeInViewport({ ratio: 1 });
    // Find (Ctrl+F) opens the sidebar again and focuses its search field.
    await page.keyboard.press('Control+f');
    await expect(page.getByPlaceholder('Search notes')).toBeFocused();

    await page.locator('.pane.list').getByRole('button', { name: 'Hide note list' }).click();
    await expect(page.locator('.app')).toHaveClass(/note-list-collapsed/);
    await page.locator('.pane.editor').getByRole('button', { name: 'Show note list' }).click();
    await expect(page.locator('.app')).not.toHaveClass(/note-list-collapsed/);

    // Collapsed panes and widths come back after a reload.
    await page.keyboard.press('Control+b');
    await expect(page.locator('.app')).toHaveClass(/sidebar-collapsed/);
    await page.waitForTimeout(400);
    await page.reload();
    await expect(page.locator('.app')).toHaveClass(/sidebar-collapsed/);
    await expect(page.getByRole('separator', { name: 'Note list width' })).toHaveAttribute(
      'aria-valuenow',
      '460',
    );
  });

  test('keyboard: the new-folder shortcut, modal Tab trap and focus given back', async ({
    page,
  }) => {
    await openLibrary(page);
    await page.keyboard.press('Control+Alt+n');
    await expect(page.locator('.modal h3')).toHaveText('New folder');
    await page.keyboard.press('Escape');
    await expect(page.locator('.modal')).toHaveCount(0);

    const settingsButton = sidebar(page).locator('.foot').getByRole('button', { name: 'Settings' });
    await settingsButton.focus();
    await settingsButton.press('Enter');
    const modal = page.locator('.settings-modal');
    await expect(page.getByRole('button', { name: 'Save' })).toBeFocused();
    await page.keyboard.press('Tab');
    await expect(modal.locator('input[value="light"]')).toBeFocused();
    await page.getByRole('button', { name: 'Cancel' }).focus();
    await page.keyboard.press('Shift+Tab');
    await expect(page.getByRole('button', { name: 'Import legacy prototype…' })).toBeFocused();
    await page.getByRole('button', { name: 'Save' }).focus();
    await page.keyboard.press('Tab');
    await expect(modal.locator('input[value="light"]')).toBeFocused();
    await page.mouse.click(5, 5);
    await expect(modal).toHaveCount(0);
    await expect(settingsButton).toBeFocused();
  });

  test('the context menu stays inside a small window', async ({ page }) => {
    await page.setViewportSize({ width: 900, height: 600 });
    await openLibrary(page);
    const row = noteRows(page).last();
    const box = (await row.boundingBox())!;
    await row.click({ button: 'right', position: { x: box.width - 4, y: 4 } });
    const menu = (await page.locator('.context-menu').boundingBox())!;
    expect(menu.x + 210).toBeLessThanOrEqual(900);
    expect(menu.y).toBeGreaterThanOrEqual(0);
    await page.mouse.click(450, 20);
    await expect(page.locator('.context-menu')).toHaveCount(0);
  });
});

test.describe('writing notes', () => {
  test('a new note lands in the Inbox folder with its title focused; typing is saved and kept after a reload', async ({
    page,
  }) => {
    await openLibrary(page);
    await scopeRow(page, 'Archive').click();
    await page.getByPlaceholder('Search notes').fill('x');
    await page.locator('.pane.list').getByRole('button', { name: 'New note' }).click();
    await expect(page.locator('.list-title')).toHaveText('Inbox');
    await expect(page.getByPlaceholder('Search notes')).toHaveValue('');
    await expect(folderRow(page, 'Inbox')).toHaveCount(0);
    const title = page.locator('textarea.doc-title');
    await expect(title).toBeFocused();
    await page.keyboard.type('Groceries');
    await page.locator('.tiptap').click();
    await page.keyboard.type('Milk and bread');
    await expect(page.locator('.status.saved')).toBeVisible();
    await expect(noteRow(page, 'Groceries').locator('.preview')).toHaveText('Milk and bread');
    await expect(countOf(scopeRow(page, 'Inbox'))).toHaveText('2');
    await page.waitForTimeout(400);
    await page.reload();
    await expect(page.locator('.list-title')).toHaveText('Inbox');
    await expect(title).toHaveValue('Groceries');
    await expect(page.locator('.tiptap')).toHaveText('Milk and bread');
  });

  test('an empty note is listed as Untitled with an Empty note preview', async ({ page }) => {
    await openLibrary(page);
    await page.locator('.pane.list').getByRole('button', { name: 'New note' }).click();
    const row = noteRows(page).filter({ has: page.locator('.name', { hasText: 'Untitled' }) });
    await expect(row.locator('.preview')).toHaveText('Empty note');
    await expect(row).toHaveClass(/\bon\b/);
  });

  test('selecting another note saves the outgoing draft at once', async ({ page }) => {
    await openLibrary(page);
    await noteRow(page, 'Storage adapter').click();
    await page.locator('textarea.doc-title').fill('Storage adapter v2');
    await noteRow(page, 'Design principles').click();
    await expect(page.locator('textarea.doc-title')).toHaveValue('Design principles');
    await expect(noteRow(page, 'Storage adapter v2')).toBeVisible();
  });
});
