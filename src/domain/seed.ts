import type { Clock } from './clock';
import { blockquote, bulletList, doc, heading, paragraph, textNode } from './docBuilders';
import { CONTENT_VERSION, derivePlainText } from './editorSchema';
import { INBOX_ROLE } from './folders';
import type { IdSource } from './ids';
import type { Attachment, EditorDocument, Folder, Note, NoteAttachmentLink } from './types';

/** The whole library at once. */
export interface LibrarySnapshot {
  folders: Folder[];
  notes: Note[];
  attachments: Attachment[];
  noteAttachments: NoteAttachmentLink[];
}

const DAY_MS = 86400000;

const SEED_FOLDERS: Array<{
  key: string;
  name: string;
  parent: string | null;
  order: number;
  inbox?: true;
}> = [
  { key: 'inbox', name: 'Inbox', parent: null, order: 0, inbox: true },
  { key: 'work', name: 'Work', parent: null, order: 1 },
  { key: 'product', name: 'Product', parent: 'work', order: 0 },
  { key: 'design', name: 'Design', parent: 'work', order: 1 },
  { key: 'engineering', name: 'Engineering', parent: 'work', order: 2 },
  { key: 'products', name: 'Products', parent: null, order: 2 },
  { key: 'vexalune', name: 'Vexalune', parent: 'products', order: 0 },
  { key: 'tessarine', name: 'Tessarine', parent: 'products', order: 1 },
  { key: 'ideas', name: 'Ideas', parent: 'products', order: 2 },
  { key: 'research', name: 'Research', parent: null, order: 3 },
];

function plain(text: string): EditorDocument {
  return doc(paragraph(textNode(text)));
}

const STORAGE_SENTENCE =
  'The app stores state behind a small repository boundary. Browser mode uses IndexedDB, and desktop mode uses real SQLite through the desktop shell’s commands';

const SEED_NOTES: Array<{
  title: string;
  folder: string;
  ageDays: number;
  content: () => EditorDocument;
}> = [
  {
    title: 'Vexalune — a calmer place to think',
    folder: 'vexalune',
    ageDays: 0,
    content: () =>
      doc(
        paragraph(
          textNode(
            'Vexalune brings back the directness of a great desktop notebook: a real hierarchy, one clear list, and a generous page for writing.',
          ),
        ),
        heading(2, 'Why it matters'),
        paragraph(textNode('Notes should stay out of the way while keeping ideas easy to find.')),
        bulletList([
          'A folder tree that behaves like a tree',
          'Fast local editing and search',
          'A clean path to future sync',
        ]),
        blockquote('Small notes become useful when their structure stays visible.'),
      ),
  },
  {
    title: 'Design principles',
    folder: 'design',
    ageDays: 1,
    content: () =>
      doc(
        paragraph(
          textNode(
            'Calm surfaces, readable typography, compact controls, and no dashboard between you and your notes.',
          ),
        ),
        heading(2, 'Interface rhythm'),
        paragraph(textNode('Three stable areas: navigation, selection, and content.')),
      ),
  },
  {
    title: 'Storage adapter',
    folder: 'engineering',
    ageDays: 2,
    content: () => plain(`${STORAGE_SENTENCE} — the interface never changes.`),
  },
  {
    title: 'Quick capture ideas',
    folder: 'inbox',
    ageDays: 3,
    content: () => plain('Keyboard shortcut, menu bar capture, and a small floating note window.'),
  },
  {
    title: 'Tessarine integration',
    folder: 'tessarine',
    ageDays: 5,
    content: () =>
      plain(
        'Notes can later appear as a source inside Tessarine while Vexalune remains the owner of its data.',
      ),
  },
  {
    title: 'What old note apps got right',
    folder: 'research',
    ageDays: 7,
    content: () =>
      plain(
        'Visible hierarchy, predictable navigation, immediate editing, and almost no ceremony.',
      ),
  },
];

/** The demo library a new browser library starts from; every id comes from `ids`. */
export function buildSeedLibrary(ids: IdSource, clock: Clock): LibrarySnapshot {
  const now = clock.now();
  const idOf = new Map<string, string>();
  const folders: Folder[] = SEED_FOLDERS.map((f) => {
    const id = ids.next();
    idOf.set(f.key, id);
    return {
      id,
      parentId: f.parent === null ? null : idOf.get(f.parent)!,
      name: f.name,
      siblingOrder: f.order,
      createdAt: now,
      updatedAt: now,
      protectedRole: f.inbox ? INBOX_ROLE : null,
    };
  });
  const notes: Note[] = SEED_NOTES.map((n) => {
    const content = n.content();
    const time = now - n.ageDays * DAY_MS;
    return {
      id: ids.next(),
      folderId: idOf.get(n.folder)!,
      title: n.title,
      content,
      contentVersion: CONTENT_VERSION,
      plainText: derivePlainText(content),
      createdAt: time,
      updatedAt: time,
      revision: 1,
      archivedAt: null,
      trashedAt: null,
    };
  });
  return { folders, notes, attachments: [], noteAttachments: [] };
}
