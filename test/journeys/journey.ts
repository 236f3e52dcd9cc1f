/**
 * What the journeys share: opening the library window as a user does, the
 * screen's parts by the names a user would give them, and a reader of the
 * in-browser store (the "vexalune" IndexedDB database) through the page.
 */
import type { Locator, Page } from '@playwright/test';
import { expect as baseExpect, test } from '../browser/fixtures';

export { test };
// A journey walks through many screens: room for a busy machine.
export const expect = baseExpect.configure({ timeout: 15_000 });

export const APP = '/app/index.html';

export interface StoredFolder {
  id: string;
  parentId: string | null;
  name: string;
  siblingOrder: number;
  protectedRole: string | null;
}
export interface StoredNode {
  type: string;
  attrs?: Record<string, unknown>;
  content?: StoredNode[];
  marks?: { type: string; attrs?: Record<string, unknown> }[];
  text?: string;
}
export interface StoredNote {
  id: string;
  folderId: string;
  title: string;
  content: StoredNode;
  plainText: string;
  revision: number;
  createdAt: number;
  updatedAt: number;
  archivedAt: number | null;
  trashedAt: number | null;
}
export interface StoredAttachment {
  id: string;
  originalName: string;
  mediaType: string;
  byteLength: number;
  checksum?: string;
}
export interface Store {
  folders: StoredFolder[];
  notes: StoredNote[];
  attachments: StoredAttachment[];
  noteAttachments: { noteId: string; attachmentId: string }[];
  /** Attachment bytes by id, as base64. */
  bytes: Record<string, string>;
  preferences: Record<string, unknown> | null;
}

/** Everything the in-browser store holds, read straight from IndexedDB. */
export async function readStore(page: Page): Promise<Store> {
  return page.evaluate(async () => {
    const db = await new Promise<IDBDatabase>((resolve, reject) => {
      const request = indexedDB.open('vexalune');
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    const read = (store: string, key?: IDBValidKey) =>
      new Promise<unknown>((resolve, reject) => {
        const tx = db.transaction(store, 'readonly');
        const request =
          key === undefined ? tx.objectStore(store).getAllKeys() : tx.objectStore(store).get(key);
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
    try {
      const library = ((await read('library', 'snapshot')) ?? {}) as Record<string, unknown>;
      const bytes: Record<string, string> = {};
      for (const key of (await read('attachments')) as string[]) {
        const value = (await read('attachments', key)) as ArrayBuffer | ArrayBufferView | Blob;
        const buffer =
          value instanceof Blob
            ? await value.arrayBuffer()
            : ArrayBuffer.isView(value)
              ? value.buffer.slice(value.byteOffset, value.byteOffset + value.byteLength)
              : value;
        let binary = '';
        for (const b of new Uint8Array(buffer)) binary += String.fromCharCode(b);
        bytes[key] = btoa(binary);
      }
      return {
        folders: (library.folders ?? []) as never,
        notes: (library.notes ?? []) as never,
        attachments: (library.attachments ?? []) as never,
        noteAttachments: (library.noteAttachments ?? []) as never,
        bytes,
        preferences: ((await read('preferences', 'ui')) ?? null) as Record<string, unknown> | null,
      };
    } finally {
      db.close();
    }
  });
}

/** Waits until the store satisfies `check`, then returns what it holds. */
export async function storeWhere(page: Page, check: (store: Store) => boolean): Promise<Store> {
  let last: Store | undefined;
  await expect
    .poll(async () => {
      last = await readStore(page);
      return check(last);
    })
    .toBe(true);
  return last as Store;
}

export const noteByTitle = (store: Store, title: string) => {
  const found = store.notes.filter((n) => n.title === title);
  expect(found, `one stored note titled ${title}`).toHaveLength(1);
  return found[0] as StoredNote;
};
export const folderByName = (store: Store, name: string) => {
  const found = store.folders.filter((f) => f.name === name);
  expect(found, `one stored folder named ${name}`).toHaveLength(1);
  return found[0] as StoredFolder;
};

/** Every node of a document, depth first. */
export function nodes(doc: StoredNode): StoredNode[] {
  return [doc, ...(doc.content ?? []).flatMap(nodes)];
}
export const textOf = (node: StoredNode): string =>
  node.text ?? (node.content ?? []).map(textOf).join('');

/** Opens the library window and waits until its note list shows. */
export async function openLibrary(page: Page) {
  await page.goto(APP);
  await expect(noteRows(page).first()).toBeVisible();
}

export const sidebar = (page: Page) => page.locator('aside.pane.sidebar');
export const noteRows = (page: Page) => page.locator('.pane.list .row.note');
export const noteRow = (page: Page, title: string) =>
  noteRows(page).filter({
    has: page.locator('.name', { hasText: new RegExp(`^${escape(title)}$`) }),
  });
export const folderRow = (page: Page, name: string) =>
  page
    .locator('.row.folder')
    .filter({ has: page.locator('.name', { hasText: new RegExp(`^${escape(name)}$`) }) });
export const scopeRow = (page: Page, name: string) =>
  page.locator('.row.smart').filter({ has: page.locator('.name', { hasText: name }) });
export const countOf = (row: Locator) => row.locator('.count');
export const menuItem = (page: Page, label: string) =>
  page.locator('.context-menu button', { hasText: new RegExp(`^${escape(label)}$`) });
export const titleField = (page: Page) => page.locator('textarea.doc-title');
export const body = (page: Page) => page.locator('.pane.editor .tiptap');
export const tool = (page: Page, label: string) =>
  page.locator(`header.top.toolbar .toolbar-tools button[title="${label}"]`);
export const banner = (page: Page) => page.locator('.banner');
export const listTitles = (page: Page) => noteRows(page).locator('.name').allTextContents();

function escape(text: string) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/** Makes a new note through the list's button and types its title and body. */
export async function writeNote(page: Page, title: string, text: string) {
  await page.locator('.pane.list button[title="New note"]').click();
  await expect(titleField(page)).toBeFocused();
  await titleField(page).fill(title);
  await body(page).click();
  await page.keyboard.type(text);
  await expect(page.locator('.toolbar-end .status.saved')).toHaveText('Saved');
}

/** A 2 × 2 PNG, red and blue. */
export const PNG_BASE64 =
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEUlEQVR4nGP4zwAEIOI/kAAAG/ID/VxhF44AAAAASUVORK5CYII=';
export const pngFile = (name: string) => ({
  name,
  mimeType: 'image/png',
  buffer: Buffer.from(PNG_BASE64, 'base64'),
});
