/**
 * A reader of the in-browser store (the "vexalune" IndexedDB database)
 * through the page, and finders over what it holds.
 */
import type { Page } from '@playwright/test';
import { expect } from './journey';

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
export const inboxOf = (store: Store) => {
  const found = store.folders.filter((f) => f.protectedRole === 'inbox');
  expect(found, 'one stored Inbox').toHaveLength(1);
  return found[0] as StoredFolder;
};

/** Every node of a document, depth first. */
export function nodes(doc: StoredNode): StoredNode[] {
  return [doc, ...(doc.content ?? []).flatMap(nodes)];
}
export const textOf = (node: StoredNode): string =>
  node.text ?? (node.content ?? []).map(textOf).join('');
