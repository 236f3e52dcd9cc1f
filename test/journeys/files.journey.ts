// The library's file, written and read back in another profile, and one note
// saved as a web page.
import { readFile, writeFile } from 'node:fs/promises';
import type { Page } from '@playwright/test';
import { expect, openLibrary, openWithNewNote, PNG_BASE64, pngFile, test } from './journey';
import * as screen from '../browser/screen';
import {
  folderByName,
  inboxOf,
  noteByTitle,
  readStore,
  storeWhere,
  type StoredNode,
  type StoredNote,
} from './store';

interface Exported {
  schemaVersion: number;
  contentVersion: number;
  exportedAt: number;
  app: { name: string; version: string };
  folders: { id: string; name: string; parentId: string | null }[];
  notes: Pick<
    StoredNote,
    'id' | 'folderId' | 'title' | 'content' | 'plainText' | 'revision' | 'archivedAt' | 'trashedAt'
  >[];
  attachments: { id: string; originalName: string; mediaType: string; dataBase64: string }[];
  noteAttachments: { noteId: string; attachmentId: string }[];
}

const settingsAction = (page: Page, label: string) =>
  page.locator('.settings-modal button.settings-action', { hasText: label });

async function openSettings(page: Page) {
  await screen.settingsButton(page).click();
  await expect(page.locator('.settings-modal')).toBeVisible();
}

/** Exports through the Settings dialog; the file's path and its text. */
async function exportLibrary(page: Page) {
  await openSettings(page);
  const download = page.waitForEvent('download');
  await settingsAction(page, 'Export library (JSON)…').click();
  const file = await download;
  const path = await file.path();
  return { name: file.suggestedFilename(), path, text: await readFile(path, 'utf8') };
}

async function addPicture(page: Page, name: string) {
  const chooser = page.waitForEvent('filechooser');
  await screen.tool(page, 'Insert image').click();
  await (await chooser).setFiles(pngFile(name));
  await expect(screen.body(page).locator(`.image-attachment img[alt="${name}"]`)).toBeVisible();
}

/** A note's document with its image ids taken out, to compare across libraries. */
function withoutImageIds(node: StoredNode): StoredNode {
  const copy: StoredNode = { ...node };
  if (node.type === 'image') copy.attrs = { ...node.attrs, attachmentId: '(image)' };
  if (node.content) copy.content = node.content.map(withoutImageIds);
  return copy;
}

test('library export and import: the file round-trips into a fresh profile with identical notes', async ({
  page,
  browser,
}) => {
  await openWithNewNote(page, 'Field notes', 'Birds seen at dawn');
  await page.keyboard.press('Enter');
  await addPicture(page, 'heron.png');
  await screen.scopeRow(page, 'All Notes').click();
  await screen.noteRow(page, 'Design principles').click({ button: 'right' });
  await page.locator('.context-menu button', { hasText: 'Archive' }).click();
  await expect(screen.countOf(screen.scopeRow(page, 'Archive'))).toHaveText('1');
  // The last words are still a draft when the export starts: they go in too.
  await screen.noteRow(page, 'Field notes').click();
  await screen.body(page).locator('p').first().click();
  await page.keyboard.press('End');
  await page.keyboard.type(' and dusk');

  const exported = await exportLibrary(page);
  expect(exported.name).toBe(`vexalune-export-${new Date().toISOString().slice(0, 10)}.json`);
  expect(exported.text.startsWith('{\n  "')).toBe(true);
  // The dialog stays open for more.
  await expect(page.locator('.settings-modal')).toBeVisible();
  const file = JSON.parse(exported.text) as Exported;
  expect(file).toMatchObject({
    schemaVersion: 1,
    contentVersion: 1,
    app: { name: 'Vexalune', version: '0.1.0' },
  });
  const store = await readStore(page);
  expect(file.folders.map((f) => f.id).sort()).toEqual(store.folders.map((f) => f.id).sort());
  expect(file.notes).toHaveLength(7);
  for (const note of store.notes) {
    expect(file.notes.find((n) => n.id === note.id)).toMatchObject({
      title: note.title,
      content: note.content,
      plainText: note.plainText,
      archivedAt: note.archivedAt,
    });
  }
  const field = file.notes.find((n) => n.title === 'Field notes');
  expect(field?.plainText).toBe('Birds seen at dawn and dusk');
  expect(file.attachments).toHaveLength(1);
  expect(file.attachments[0]).toMatchObject({
    originalName: 'heron.png',
    mediaType: 'image/png',
    dataBase64: PNG_BASE64,
  });
  expect(file.noteAttachments).toEqual([
    { noteId: field?.id, attachmentId: file.attachments[0]?.id },
  ]);

  // A fresh profile: its own demo library, then the file added to it.
  const other = await browser.newContext({ acceptDownloads: true });
  try {
    const fresh = await other.newPage();
    await openLibrary(fresh);
    const own = new Set((await readStore(fresh)).notes.map((n) => n.id));
    await openSettings(fresh);
    const chooser = fresh.waitForEvent('filechooser');
    await settingsAction(fresh, 'Import library (JSON)…').click();
    await (await chooser).setFiles(exported.path);
    await expect(screen.countOf(screen.scopeRow(fresh, 'All Notes'))).toHaveText('12');
    await expect(screen.countOf(screen.scopeRow(fresh, 'Archive'))).toHaveText('1');
    await expect(screen.banner(fresh)).toHaveCount(0);
    await fresh.locator('.settings-modal button', { hasText: 'Cancel' }).click();
    // The imported Inbox is an ordinary folder beside the library's own.
    await expect(screen.folderRow(fresh, 'Inbox')).toHaveCount(1);
    await expect(screen.countOf(screen.folderRow(fresh, 'Inbox'))).toHaveText('2');
    await screen.folderRow(fresh, 'Inbox').click();
    // The folder's own list first: a row clicked while the list is still
    // changing is whichever note the list then puts under the pointer.
    await expect(fresh.locator('.pane.list .list-title')).toHaveText('Inbox');
    await expect(screen.noteRows(fresh)).toHaveCount(2);
    await screen.noteRow(fresh, 'Field notes').click();
    await expect(screen.titleField(fresh)).toHaveValue('Field notes');
    await expect(screen.body(fresh).locator('p').first()).toHaveText('Birds seen at dawn and dusk');
    await expect
      .poll(() =>
        screen
          .body(fresh)
          .locator('.image-attachment img')
          .evaluate((img: HTMLImageElement) => img.naturalWidth),
      )
      .toBe(2);

    const imported = await readStore(fresh);
    expect(imported.notes).toHaveLength(13);
    expect(imported.folders).toHaveLength(20);
    expect(imported.folders.filter((f) => f.protectedRole === 'inbox')).toHaveLength(1);
    for (const note of file.notes) {
      const copies = imported.notes.filter(
        (n) => !own.has(n.id) && n.title === note.title && n.plainText === note.plainText,
      );
      const copy = copies.find(
        (n) =>
          JSON.stringify(withoutImageIds(n.content)) ===
          JSON.stringify(withoutImageIds(note.content)),
      );
      expect(copy, `an imported copy of ${note.title}`).toBeDefined();
      expect(copy?.archivedAt === null).toBe(note.archivedAt === null);
      expect(copy?.revision).toBe(note.revision);
    }
    // The image points at the imported attachment, with the same bytes.
    const heron = imported.attachments.find((a) => a.originalName === 'heron.png');
    expect(heron?.id).not.toBe(file.attachments[0]?.id);
    expect(imported.bytes[heron?.id ?? '']).toBe(PNG_BASE64);
    const copied = noteByTitle(imported, 'Field notes');
    expect(imported.noteAttachments).toEqual([{ noteId: copied.id, attachmentId: heron?.id }]);
    const image = JSON.stringify(copied.content).match(/"attachmentId":"([^"]+)"/);
    expect(image?.[1]).toBe(heron?.id);

    // Exporting the fresh profile gives the same notes once more.
    const again = JSON.parse((await exportLibrary(fresh)).text) as Exported;
    for (const note of file.notes) {
      expect(
        again.notes.some(
          (n) =>
            n.title === note.title &&
            n.plainText === note.plainText &&
            JSON.stringify(withoutImageIds(n.content)) ===
              JSON.stringify(withoutImageIds(note.content)),
        ),
        note.title,
      ).toBe(true);
    }
    expect(again.attachments.find((a) => a.id === heron?.id)?.dataBase64).toBe(PNG_BASE64);
  } finally {
    await other.close();
  }
});

test('a file that is not a library is refused with an alert and changes nothing', async ({
  page,
}, testInfo) => {
  await openLibrary(page);
  const before = await readStore(page);
  const notJson = testInfo.outputPath('notes.json');
  await writeFile(notJson, 'these are my notes, not JSON');
  const wrongVersion = testInfo.outputPath('other.json');
  await writeFile(wrongVersion, JSON.stringify({ schemaVersion: 7, folders: [], notes: [] }));

  const alerts: string[] = [];
  page.on('dialog', async (dialog) => {
    alerts.push(dialog.message());
    await dialog.accept();
  });
  await openSettings(page);
  for (const path of [notJson, wrongVersion]) {
    const chooser = page.waitForEvent('filechooser');
    await settingsAction(page, 'Import library (JSON)…').click();
    await (await chooser).setFiles(path);
    await expect.poll(() => alerts.length).toBe(path === notJson ? 1 : 2);
  }
  expect(alerts[0]).toMatch(/^Import failed: /);
  expect(alerts[1]).toMatch(/^Import failed: /);
  // The store refused the second file and said so in the banner as well.
  await expect(screen.banner(page)).toHaveClass(/\berror\b/);
  const after = await readStore(page);
  expect(after.notes).toEqual(before.notes);
  expect(after.folders).toEqual(before.folders);
  await expect(screen.countOf(screen.scopeRow(page, 'All Notes'))).toHaveText('6');
});

test('a note saved as a web page: its name from the title, its text, formatting and image inside', async ({
  page,
}) => {
  await openWithNewNote(page, 'Trip: Rome / 2024', 'Day one');
  await screen.tool(page, 'Heading').click();
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  await screen.tool(page, 'Bold').click();
  await page.keyboard.type('Colosseum & <Forum>');
  await screen.tool(page, 'Bold').click();
  await page.keyboard.press('Enter');
  await addPicture(page, 'forum.png');
  // Still a draft: the page is made from what the editor shows.
  await screen.body(page).locator('strong').click();
  await page.keyboard.press('End');
  await page.keyboard.type(' at noon');

  const download = page.waitForEvent('download');
  await page.locator('header.top.toolbar button[title="Note actions"]').click();
  await page.locator('.context-menu button', { hasText: 'Export as HTML' }).click();
  const file = await download;
  expect(file.suggestedFilename()).toBe('Trip_Rome_2024.html');
  const html = await readFile(await file.path(), 'utf8');
  const lines = html.split('\n');
  expect(lines[0]).toBe('<!doctype html>');
  expect(lines[1]).toBe(
    '<html><head><meta charset="utf-8"><title>Trip: Rome / 2024</title></head>',
  );
  expect(html).toContain('<h1>Trip: Rome / 2024</h1>');
  expect(html).toContain('<h2>Day one</h2>');
  expect(html).toContain('<strong>Colosseum &amp; &lt;Forum&gt; at noon</strong>');
  const store = await storeWhere(page, (s) =>
    noteByTitle(s, 'Trip: Rome / 2024').plainText.includes('at noon'),
  );
  const attachment = store.attachments.find((a) => a.originalName === 'forum.png');
  expect(html).toContain(
    `<img src="data:image/png;base64,${PNG_BASE64}" alt="forum.png" data-attachment-id="${attachment?.id}"/>`,
  );

  // Opened on its own, the page shows the note and its picture.
  const viewer = await page.context().newPage();
  await viewer.setContent(html);
  await expect(viewer.locator('h1')).toHaveText('Trip: Rome / 2024');
  await expect(viewer.locator('strong')).toHaveText('Colosseum & <Forum> at noon');
  await expect
    .poll(() => viewer.locator('img').evaluate((img: HTMLImageElement) => img.naturalWidth))
    .toBe(2);
  await viewer.close();
  await expect(screen.titleField(page)).toHaveValue('Trip: Rome / 2024');
});

test('an old prototype’s notes come in through Settings, with what could not be kept said', async ({
  page,
}, testInfo) => {
  await openLibrary(page);
  const legacy = testInfo.outputPath('prototype.json');
  await writeFile(
    legacy,
    JSON.stringify({
      folders: [
        { id: 'f1', name: 'Recipes', parent: null, open: true },
        { id: 'f2', name: 'Soups', parent: 'f1' },
      ],
      notes: [
        {
          id: 'n1',
          folder: 'f2',
          title: 'Tomato soup',
          date: 1700000000000,
          body: '<p>Roast the <b>tomatoes</b> first</p><ul><li>basil</li></ul>',
        },
        {
          id: 'n2',
          folder: 'archive',
          title: 'Old plan',
          date: 1690000000000,
          body: '<p>done</p>',
        },
        { id: 'n3', folder: 'gone', title: 'Lost note', date: 1680000000000, body: '<p>where</p>' },
      ],
      selectedFolder: 'f1',
    }),
  );
  const alerts: string[] = [];
  page.on('dialog', async (dialog) => {
    alerts.push(dialog.message());
    await dialog.accept();
  });
  await openSettings(page);
  const chooser = page.waitForEvent('filechooser');
  await settingsAction(page, 'Import legacy prototype…').click();
  await (await chooser).setFiles(legacy);
  await expect
    .poll(() => alerts)
    .toEqual([
      'Imported 3 legacy notes.\n\n1 warning(s):\n- Note "Lost note" referenced unknown folder "gone"; moved to Inbox',
    ]);
  await expect(screen.banner(page)).toHaveClass(/\bwarn\b/);
  await expect(screen.banner(page)).toContainText(
    'Imported 3 notes with 2 warning(s): Note "Old plan" referenced a missing folder; moved to Inbox',
  );
  await page.locator('.settings-modal button', { hasText: 'Cancel' }).click();

  await expect(screen.countOf(screen.scopeRow(page, 'Archive'))).toHaveText('1');
  await expect(screen.countOf(screen.scopeRow(page, 'Inbox'))).toHaveText('2');
  await expect(screen.countOf(screen.folderRow(page, 'Recipes'))).toHaveText('1');
  // A new folder starts closed; its chevron opens it.
  await expect(screen.folderRow(page, 'Soups')).toHaveCount(0);
  await screen.folderRow(page, 'Recipes').locator('.folder-chevron').click();
  await screen.folderRow(page, 'Soups').click();
  await screen.noteRow(page, 'Tomato soup').click();
  await expect(screen.body(page).locator('strong')).toHaveText('tomatoes');
  await expect(screen.body(page).locator('ul li')).toHaveText(['basil']);

  const store = await readStore(page);
  const soups = folderByName(store, 'Soups');
  expect(soups.parentId).toBe(folderByName(store, 'Recipes').id);
  const soup = noteByTitle(store, 'Tomato soup');
  expect(soup).toMatchObject({ folderId: soups.id, updatedAt: 1700000000000, archivedAt: null });
  expect(soup.id).not.toBe('n1');
  expect(soup.plainText).toBe('Roast the tomatoes first\nbasil');
  expect(noteByTitle(store, 'Old plan')).toMatchObject({
    folderId: inboxOf(store).id,
    archivedAt: 1690000000000,
  });
  expect(noteByTitle(store, 'Lost note')).toMatchObject({
    folderId: inboxOf(store).id,
    archivedAt: null,
  });
  // Dismissed, the warning goes.
  await screen.banner(page).getByRole('button', { name: 'Dismiss' }).click();
  await expect(screen.banner(page)).toHaveCount(0);
});
