import type { Locator, Page } from '@playwright/test';
import { expect as baseExpect, test } from './fixtures';
import { folderRow, noteRow, scopeRow } from './screen';

test.describe.configure({ timeout: 90_000 });
const expect = baseExpect.configure({ timeout: 15_000 });

const APP = '/app/index.html';

interface StoredFolder {
  id: string;
  name: string;
  parentId: string | null;
  siblingOrder: number;
}
interface StoredNote {
  id: string;
  title: string;
  folderId: string;
}

async function openLibrary(page: Page) {
  await page.goto(APP);
  await expect(page.locator('.pane.list .row.note').first()).toBeVisible();
}

/** The library as the in-browser store holds it. */
async function stored(page: Page): Promise<{ folders: StoredFolder[]; notes: StoredNote[] }> {
  return page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open('vexalune');
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          const get = db.transaction('library').objectStore('library').get('snapshot');
          get.onerror = () => reject(get.error);
          get.onsuccess = () => {
            db.close();
            const { folders, notes } = get.result as {
              folders: StoredFolder[];
              notes: StoredNote[];
            };
            resolve({ folders, notes });
          };
        };
      }),
  );
}

const folderTree = (page: Page) => page.locator('.folder-tree');

async function centre(target: Locator) {
  const box = await target.boundingBox();
  if (!box) throw new Error('not on screen');
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

/** The empty strip below the last folder of the tree. */
async function treeEmptyArea(page: Page) {
  const box = await folderTree(page).boundingBox();
  if (!box) throw new Error('no folder tree');
  return { x: box.x + box.width / 2, y: box.y + box.height - 8 };
}

type Point = { x: number; y: number };

/** Presses on `from`, travels in steps to `to`, and leaves the button down. */
async function dragTo(page: Page, from: Locator, to: Locator | Point) {
  const start = await centre(from);
  const end = 'x' in to ? to : await centre(to);
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move(start.x + 10, start.y + 4, { steps: 2 });
  await page.mouse.move(end.x, end.y, { steps: 8 });
}

async function drop(page: Page, from: Locator, to: Locator | Point) {
  await dragTo(page, from, to);
  await page.mouse.up();
}

const folderId = (lib: { folders: StoredFolder[] }, name: string) =>
  lib.folders.find((f) => f.name === name)!.id;

test.describe('pointer drag and drop', () => {
  test('a note dragged onto a folder moves there, with the row and the target marked', async ({
    page,
  }) => {
    await openLibrary(page);
    const note = noteRow(page, 'Quick capture ideas');
    await dragTo(page, note, folderRow(page, 'Research'));
    await expect(note).toHaveClass(/\bdragging\b/);
    await expect(folderRow(page, 'Research')).toHaveClass(/\bdrop-target\b/);
    await expect(page.locator('.drop-target')).toHaveCount(1);
    await page.mouse.up();
    await expect(page.locator('.dragging, .drop-target, .drop-target-root')).toHaveCount(0);

    await expect(folderRow(page, 'Research').locator('.count')).toHaveText('2');
    await expect(scopeRow(page, 'Inbox').locator('.count')).toHaveText('0');
    const lib = await stored(page);
    expect(lib.notes.find((n) => n.title === 'Quick capture ideas')!.folderId).toBe(
      folderId(lib, 'Research'),
    );
    await folderRow(page, 'Research').click();
    await expect(noteRow(page, 'Quick capture ideas')).toBeVisible();
  });

  test('a folder dragged onto another goes first inside it; onto the empty tree, first at the top level', async ({
    page,
  }) => {
    await openLibrary(page);
    await drop(page, folderRow(page, 'Ideas'), folderRow(page, 'Research'));
    await expect(folderRow(page, 'Ideas')).toHaveAttribute('style', /--depth: 1/);
    let lib = await stored(page);
    expect(lib.folders.find((f) => f.name === 'Ideas')!.parentId).toBe(folderId(lib, 'Research'));

    // Onto its present parent: it becomes the parent's first child.
    await drop(page, folderRow(page, 'Engineering'), folderRow(page, 'Work'));
    await expect(page.locator('.row.folder .name')).toHaveText([
      'Work',
      'Engineering',
      'Product',
      'Design',
      'Products',
      'Vexalune',
      'Tessarine',
      'Research',
      'Ideas',
    ]);

    await dragTo(page, folderRow(page, 'Ideas'), await treeEmptyArea(page));
    await expect(folderTree(page)).toHaveClass(/\bdrop-target-root\b/);
    await expect(page.locator('.row.folder.drop-target')).toHaveCount(0);
    await page.mouse.up();
    await expect(page.locator('.row.folder .name').first()).toHaveText('Ideas');
    await expect(folderRow(page, 'Ideas')).toHaveAttribute('style', /--depth: 0/);
    lib = await stored(page);
    const ideas = lib.folders.find((f) => f.name === 'Ideas')!;
    expect(ideas.parentId).toBeNull();
    const topLevel = lib.folders
      .filter((f) => f.parentId === null)
      .sort((a, b) => a.siblingOrder - b.siblingOrder);
    expect(topLevel[0]!.id).toBe(ideas.id);
  });

  test('refused drops leave every folder and note where it was', async ({ page }) => {
    await openLibrary(page);
    const before = await stored(page);
    const refused: [string, Locator, Locator | (() => Promise<Point>)][] = [
      ['folder onto its own subfolder', folderRow(page, 'Work'), folderRow(page, 'Design')],
      [
        'folder onto the note list',
        folderRow(page, 'Research'),
        page.locator('.pane.list .scrolls'),
      ],
      ['folder onto a Library row', folderRow(page, 'Research'), scopeRow(page, 'Archive')],
      [
        'folder onto the search field',
        folderRow(page, 'Ideas'),
        page.getByPlaceholder('Search notes'),
      ],
      ['the Inbox row onto a folder', scopeRow(page, 'Inbox'), folderRow(page, 'Research')],
      ['note onto the Inbox row', noteRow(page, 'Design principles'), scopeRow(page, 'Inbox')],
      [
        'note onto the empty folder tree',
        noteRow(page, 'Design principles'),
        () => treeEmptyArea(page),
      ],
      ['note onto the editor', noteRow(page, 'Design principles'), page.locator('.pane.editor')],
    ];
    for (const [, from, to] of refused) {
      await drop(page, from, typeof to === 'function' ? await to() : to);
      await expect(page.locator('.dragging, .drop-target, .drop-target-root')).toHaveCount(0);
    }
    // A folder taken away and brought back to its own row: nothing moves and the click selects it.
    await dragTo(page, folderRow(page, 'Products'), folderRow(page, 'Research'));
    await page.mouse.move(
      ...(Object.values(await centre(folderRow(page, 'Products'))) as [number, number]),
      {
        steps: 4,
      },
    );
    await page.mouse.up();
    await expect(page.locator('.list-title')).toHaveText('Products');

    // Nothing reached the store, so no refusal shows either.
    await expect(page.locator('.banner')).toHaveCount(0);
    const after = await stored(page);
    expect(after.folders).toEqual(before.folders);
    expect(after.notes.map((n) => [n.id, n.folderId])).toEqual(
      before.notes.map((n) => [n.id, n.folderId]),
    );
  });

  test('Escape gives a drag up; a short press stays a click; a folded Folders section takes no drop', async ({
    page,
  }) => {
    await openLibrary(page);
    const before = await stored(page);
    await dragTo(page, noteRow(page, 'Storage adapter'), folderRow(page, 'Ideas'));
    await expect(folderRow(page, 'Ideas')).toHaveClass(/\bdrop-target\b/);
    await page.keyboard.press('Escape');
    await expect(page.locator('.dragging, .drop-target')).toHaveCount(0);
    await page.mouse.up();

    // Under 6 px of travel the press selects the note.
    const row = noteRow(page, 'Tessarine integration');
    const start = await centre(row);
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(start.x + 3, start.y + 3);
    await page.mouse.up();
    await expect(row).toHaveClass(/\bon\b/);
    await expect(page.locator('textarea.doc-title')).toHaveValue('Tessarine integration');

    await page.locator('.section-toggle', { hasText: 'Folders' }).click();
    await expect(page.locator('[data-drop-folder-id]')).toHaveCount(0);
    await drop(page, noteRow(page, 'Storage adapter'), page.locator('aside.pane.sidebar .scrolls'));

    const after = await stored(page);
    expect(after.notes.map((n) => [n.id, n.folderId])).toEqual(
      before.notes.map((n) => [n.id, n.folderId]),
    );
  });
});

const palette = (page: Page, name = 'Command palette') => page.getByRole('dialog', { name });
const paletteRows = (page: Page) => page.locator('.command-palette-row');

test.describe('command palette', () => {
  test('Ctrl+K opens it focused; typing ranks; arrows wrap; Escape closes', async ({ page }) => {
    await openLibrary(page);
    await page.keyboard.press('Control+k');
    const dialog = palette(page);
    await expect(dialog).toBeVisible();
    const input = dialog.locator('input.command-palette-input');
    await expect(input).toBeFocused();
    await expect(input).toHaveAttribute('placeholder', 'Type a command or search…');
    await expect(dialog.locator('.command-palette-foot span')).toHaveText([
      '↑↓ navigate',
      '↵ run',
      'esc close',
    ]);
    // The empty query lists scopes, folders and notes by label before any command.
    await expect(paletteRows(page).first().locator('.label')).toHaveText('All Notes');
    await expect(paletteRows(page).nth(0)).toHaveClass(/\bactive\b/);
    const kinds = await paletteRows(page).locator('.hint').allTextContents();
    const firstAction = kinds.findIndex((k) => k.startsWith('Action'));
    expect(firstAction).toBeGreaterThan(0);
    expect(kinds.slice(firstAction).every((k) => k.startsWith('Action'))).toBe(true);

    await input.fill('inbox');
    await expect(paletteRows(page).first().locator('.label')).toHaveText('Inbox');
    await expect(paletteRows(page).first().locator('.hint')).toHaveText('Library · Smart folder');
    await input.fill('smart');
    await expect(paletteRows(page).locator('.label')).toHaveText([
      'All Notes',
      'Archive',
      'Inbox',
      'Trash',
    ]);
    await page.keyboard.press('ArrowUp');
    await expect(paletteRows(page).nth(3)).toHaveClass(/\bactive\b/);
    await expect(input).toHaveAttribute('aria-activedescendant', 'palette-row-scope:trash');
    await page.keyboard.press('ArrowDown');
    await expect(paletteRows(page).nth(0)).toHaveClass(/\bactive\b/);
    await input.fill('zzzz no such thing');
    await expect(dialog.locator('.command-palette-empty')).toHaveText('No matching commands');

    await page.keyboard.press('Escape');
    await expect(dialog).toHaveCount(0);
    await page.keyboard.press('Control+k');
    await expect(palette(page).locator('input')).toHaveValue('');
    // A press on the backdrop closes it; one inside the dialog does not.
    await palette(page).locator('.command-palette-foot').click();
    await expect(palette(page)).toBeVisible();
    await page.mouse.click(5, 5);
    await expect(palette(page)).toHaveCount(0);
  });

  test('running commands: a new note, Settings and the Trash toggle', async ({ page }) => {
    await openLibrary(page);
    await page.keyboard.press('Control+k');
    await page.keyboard.type('new note');
    await expect(paletteRows(page).first().locator('.label')).toHaveText('New Note');
    await page.keyboard.press('Enter');
    await expect(palette(page)).toHaveCount(0);
    await expect(page.locator('textarea.doc-title')).toBeFocused();
    await expect(scopeRow(page, 'All Notes').locator('.count')).toHaveText('7');
    await expect.poll(async () => (await stored(page)).notes.length).toBe(7);

    await page.keyboard.press('Control+k');
    await page.keyboard.type('delete note');
    await expect(paletteRows(page).first().locator('.label')).toHaveText('Delete Note');
    await page.keyboard.press('Enter');
    await expect(page.locator('.row.smart', { hasText: 'Trash' }).locator('.count')).toHaveText(
      '1',
    );

    await page.keyboard.press('Control+k');
    await page.keyboard.type('settings');
    await expect(paletteRows(page).first().locator('.label')).toHaveText('Settings…');
    await paletteRows(page).first().click();
    await expect(page.locator('.settings-modal')).toBeVisible();
  });

  test('going to a note opens its folder and the note; going to a folder reveals and selects it', async ({
    page,
  }) => {
    await openLibrary(page);
    // Fold the Products folder so that the target has to be revealed.
    await folderRow(page, 'Products').locator('.folder-chevron').click();
    await expect(folderRow(page, 'Tessarine')).toHaveCount(0);
    await page.keyboard.press('Control+k');
    await page.keyboard.type('tessarine integ');
    await expect(paletteRows(page).first().locator('.hint')).toHaveText(
      'Note · Products / Tessarine',
    );
    await page.keyboard.press('Enter');
    await expect(page.locator('.list-title')).toHaveText('Tessarine');
    await expect(folderRow(page, 'Tessarine')).toHaveClass(/\bon\b/);
    await expect(page.locator('textarea.doc-title')).toHaveValue('Tessarine integration');

    await page.keyboard.press('Control+k');
    await page.keyboard.type('design');
    const rows = paletteRows(page);
    await expect(rows.first().locator('.label')).toHaveText('Design');
    await expect(rows.first().locator('.hint')).toHaveText('Folder · Work / Design');
    await rows.nth(1).hover();
    await expect(rows.nth(1)).toHaveClass(/\bactive\b/);
    await rows.first().hover();
    await page.keyboard.press('Enter');
    await expect(page.locator('.list-title')).toHaveText('Design');
    await expect(folderRow(page, 'Design')).toHaveClass(/\bon\b/);
  });
});
