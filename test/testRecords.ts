// Records for the interface's tests, with fixed times and revisions.
import type { EditorDocument, Folder, Note, NoteSummary } from '../src/storage';

export const textDoc = (t: string): EditorDocument => ({
  type: 'doc',
  content: [{ type: 'paragraph', content: [{ type: 'text', text: t }] }],
});

export function testFolder(
  id: string,
  name: string,
  parentId: string | null = null,
  extra: Partial<Folder> = {},
): Folder {
  return {
    id,
    parentId,
    name,
    siblingOrder: 0,
    createdAt: 1,
    updatedAt: 1,
    protectedRole: null,
    ...extra,
  };
}

export function testNote(id: string, title: string, folderId = 'child', updatedAt = 1): Note {
  return {
    id,
    folderId,
    title,
    content: textDoc(`${title} body`),
    contentVersion: 1,
    plainText: `${title} body`,
    createdAt: 1,
    updatedAt,
    revision: 1,
    archivedAt: null,
    trashedAt: null,
  };
}

export function testSummary(id: string, title: string, folderId: string): NoteSummary {
  return {
    id,
    folderId,
    title,
    preview: '',
    updatedAt: 1,
    createdAt: 1,
    revision: 1,
    archivedAt: null,
    trashedAt: null,
  };
}
