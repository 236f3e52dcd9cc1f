import type { EditorDocument, Folder, Note, NoteQuery } from '../../domain/types';
import type { NotesRepository, PortableLibrary } from '../repository';
import { equal, ok, rejects } from './check';
import { emptyLibrary } from './emptyLibrary';
import { heldCases } from './heldCases';

/** Which store a case runs against. */
export type StoreKind = 'browser' | 'native';

export interface ContractContext {
  store: StoreKind;
}

/**
 * One behaviour of `NotesRepository`. `run` gets a freshly initialised store
 * holding the demo library and nothing else; `only` limits a case to the store
 * whose rules differ.
 */
export interface ContractCase {
  name: string;
  only?: StoreKind;
  run(repo: NotesRepository, ctx: ContractContext): Promise<void>;
}

// ---- helpers shared by the cases ----

const para = (text: string) => ({ type: 'paragraph', content: [{ type: 'text', text }] });

function docOf(...texts: string[]): EditorDocument {
  return { type: 'doc', content: texts.map(para) };
}

const byUpdated = { key: 'updatedAt', direction: 'desc' } as const;

function query(scope: NoteQuery['scope'], extra: Partial<NoteQuery> = {}): NoteQuery {
  return { scope, sort: byUpdated, ...extra };
}

async function inbox(repo: NotesRepository): Promise<Folder> {
  const found = (await repo.listFolders()).find((f) => f.protectedRole === 'inbox');
  if (!found) throw new Error('the demo library has no Inbox');
  return found;
}

async function childrenNames(repo: NotesRepository, parentId: string | null): Promise<string[]> {
  return (await repo.listFolders())
    .filter((f) => f.parentId === parentId)
    .sort((a, b) => a.siblingOrder - b.siblingOrder || (a.id < b.id ? -1 : 1))
    .map((f) => f.name);
}

async function titles(repo: NotesRepository, q: NoteQuery): Promise<string[]> {
  return (await repo.listNotes(q)).map((n) => n.title);
}

/** A fresh top-level folder with a few children, for cases that must not depend on the demo tree. */
async function sandbox(
  repo: NotesRepository,
  ...children: string[]
): Promise<{ root: Folder; kids: Folder[] }> {
  const root = await repo.createFolder({ name: 'Sandbox', parentId: null });
  const kids: Folder[] = [];
  for (const name of children) kids.push(await repo.createFolder({ name, parentId: root.id }));
  return { root, kids };
}

async function noteIn(
  repo: NotesRepository,
  folderId: string,
  title: string,
  ...texts: string[]
): Promise<Note> {
  return repo.createNote({ folderId, title, content: docOf(...(texts.length ? texts : [title])) });
}

function portableFolder(
  id: string,
  name: string,
  parentId: string | null = null,
  protectedRole: 'inbox' | null = null,
) {
  return { id, parentId, name, siblingOrder: 0, createdAt: 1000, updatedAt: 1000, protectedRole };
}

function portableNote(
  id: string,
  folderId: string,
  title: string,
  content: EditorDocument = docOf(title),
): Note {
  return {
    id,
    folderId,
    title,
    content,
    contentVersion: 1,
    plainText: '',
    createdAt: 2000,
    updatedAt: 2000,
    revision: 3,
    archivedAt: null,
    trashedAt: null,
  };
}

/** Attachment "a" of an imported library, its bytes as given in base64. */
function portableAttachment(byteLength: number, dataBase64: string) {
  return {
    id: 'a',
    originalName: 'a.png',
    mediaType: 'image/png',
    byteLength,
    createdAt: 1,
    dataBase64,
  };
}

const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3]);
const ABC_SHA256 = 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad';

/** Refusal of a whole import: it must fail and leave the library exactly as it was. */
async function refusesImport(
  repo: NotesRepository,
  library: unknown,
  expected: Parameters<typeof rejects>[1],
  what: string,
): Promise<void> {
  const before = await repo.snapshot();
  await rejects(repo.importLibrary(library as PortableLibrary), expected, what);
  equal(await repo.snapshot(), before, `${what}: library unchanged`);
}

// ---- the cases ----

export const contractCases: ContractCase[] = [
  {
    name: 'a new library holds the demo library, and initialising again changes nothing',
    async run(repo) {
      await repo.initialize();
      equal(
        await childrenNames(repo, null),
        ['Inbox', 'Work', 'Products', 'Research'],
        'top-level folders',
      );
      const folders = await repo.listFolders();
      equal(folders.length, 10, 'folder count');
      equal(folders.filter((f) => f.protectedRole === 'inbox').length, 1, 'one protected Inbox');
      const work = folders.find((f) => f.name === 'Work')!;
      equal(
        await childrenNames(repo, work.id),
        ['Product', 'Design', 'Engineering'],
        'children of Work',
      );
      const counts = await repo.counts();
      equal([counts.all, counts.inbox, counts.archive, counts.trash], [6, 1, 0, 0], 'counts');
      equal(
        await titles(repo, query({ kind: 'all' })),
        [
          'Vexalune — a calmer place to think',
          'Design principles',
          'Storage adapter',
          'Quick capture ideas',
          'Tessarine integration',
          'What old note apps got right',
        ],
        'notes newest first',
      );
    },
  },
  {
    name: 'folders are created trimmed, last among their siblings',
    async run(repo) {
      const { root, kids } = await sandbox(repo, 'A', 'B');
      const c = await repo.createFolder({ name: '  C \t', parentId: root.id });
      equal(c.name, 'C', 'trimmed name');
      equal(
        [kids[0]!.siblingOrder, kids[1]!.siblingOrder, c.siblingOrder],
        [0, 1, 2],
        'sibling orders',
      );
      equal(
        [c.parentId, c.protectedRole, c.createdAt === c.updatedAt],
        [root.id, null, true],
        'new folder fields',
      );
      await rejects(
        repo.createFolder({ name: ' \n\t ', parentId: null }),
        { code: 'validation', message: 'Folder name cannot be empty' },
        'blank name',
      );
      await rejects(
        repo.createFolder({ name: 'X', parentId: 'no-such-folder' }),
        { code: 'not-found', message: 'Parent folder no-such-folder not found' },
        'missing parent',
      );
      equal((await repo.listFolders()).length, 14, 'nothing else was created');
    },
  },
  {
    name: 'the Inbox can be renamed but never moved or deleted, and the messages carry its name',
    async run(repo) {
      const box = await inbox(repo);
      const { root } = await sandbox(repo);
      await rejects(
        repo.moveFolder(box.id, root.id, 0),
        { code: 'validation', message: 'The Inbox folder is protected and cannot be moved' },
        'move Inbox',
      );
      await rejects(
        repo.deleteFolder(box.id),
        { code: 'validation', message: 'Inbox is protected and cannot be deleted' },
        'delete Inbox',
      );
      const renamed = await repo.renameFolder(box.id, '  Incoming ');
      equal([renamed.name, renamed.protectedRole], ['Incoming', 'inbox'], 'renamed Inbox');
      await rejects(
        repo.moveFolder(box.id, null, 3),
        { message: 'The Incoming folder is protected and cannot be moved' },
        'move renamed Inbox',
      );
      await rejects(
        repo.deleteFolder(box.id),
        { message: 'Incoming is protected and cannot be deleted' },
        'delete renamed Inbox',
      );
      await rejects(
        repo.renameFolder(box.id, '   '),
        { code: 'validation', message: 'Folder name cannot be empty' },
        'blank rename',
      );
      await rejects(
        repo.renameFolder('no-such-folder', 'X'),
        { code: 'not-found', message: 'Folder no-such-folder not found' },
        'rename missing',
      );
    },
  },
  {
    name: 'a folder cannot move into itself or its own subtree',
    async run(repo) {
      const { root, kids } = await sandbox(repo, 'Child');
      const grandchild = await repo.createFolder({ name: 'Grandchild', parentId: kids[0]!.id });
      const before = await repo.listFolders();
      await rejects(
        repo.moveFolder(root.id, root.id, 0),
        { code: 'validation', message: 'A folder cannot be its own parent' },
        'onto itself',
      );
      await rejects(
        repo.moveFolder(root.id, grandchild.id, 0),
        { code: 'validation', message: 'Cannot move a folder into its own descendant' },
        'onto grandchild',
      );
      equal(await repo.listFolders(), before, 'tree unchanged');
    },
  },
  {
    name: 'moving or reordering clamps the index and renumbers only the destination',
    async run(repo) {
      const { root, kids } = await sandbox(repo, 'A', 'B', 'C', 'D');
      const [a, b, c, d] = kids as [Folder, Folder, Folder, Folder];
      await repo.reorderFolder(a.id, 99);
      equal(await childrenNames(repo, root.id), ['B', 'C', 'D', 'A'], 'index 99 puts it last');
      const orders = (await repo.listFolders())
        .filter((f) => f.parentId === root.id)
        .map((f) => f.siblingOrder)
        .sort();
      equal(orders, [0, 1, 2, 3], 'renumbered 0..3');
      await repo.reorderFolder(a.id, -5);
      equal(await childrenNames(repo, root.id), ['A', 'B', 'C', 'D'], 'index -5 puts it first');
      const other = await repo.createFolder({ name: 'Other', parentId: null });
      await repo.moveFolder(b.id, other.id, 0);
      equal(await childrenNames(repo, other.id), ['B'], 'moved under the new parent');
      const left = (await repo.listFolders())
        .filter((f) => f.parentId === root.id)
        .map((f) => [f.name, f.siblingOrder]);
      equal(
        left.sort(),
        [
          ['A', 0],
          ['C', 2],
          ['D', 3],
        ],
        'old parent keeps its gap',
      );
      const e = await repo.createFolder({ name: 'E', parentId: root.id });
      equal(e.siblingOrder, 4, 'next folder goes after the largest order');
      await repo.moveFolder(c.id, null, 1);
      const top = await childrenNames(repo, null);
      equal(top.indexOf('C'), 1, 'moved to the top level at index 1');
      void d;
    },
  },
  {
    name: 'a reorder keeps every updated time; a move changes only the moved folder',
    async run(repo) {
      const { root, kids } = await sandbox(repo, 'A', 'B');
      const before = new Map((await repo.listFolders()).map((f) => [f.id, f.updatedAt]));
      await repo.reorderFolder(kids[1]!.id, 0);
      for (const f of await repo.listFolders())
        equal(f.updatedAt, before.get(f.id), `updatedAt of ${f.name} after reorder`);
      await repo.moveFolder(kids[0]!.id, root.id, 0);
      for (const f of await repo.listFolders()) {
        if (f.id !== kids[0]!.id)
          equal(f.updatedAt, before.get(f.id), `updatedAt of ${f.name} after move`);
      }
    },
  },
  {
    name: 'a folder with subfolders or notes in any state cannot be deleted',
    async run(repo) {
      const { root, kids } = await sandbox(repo, 'Child');
      await rejects(
        repo.deleteFolder(root.id),
        { code: 'validation', message: 'This folder has subfolders. Move or delete them first.' },
        'has subfolders',
      );
      const n = await noteIn(repo, kids[0]!.id, 'Gone');
      await repo.setTrashed(n.id, true);
      await rejects(
        repo.deleteFolder(kids[0]!.id),
        {
          code: 'validation',
          message: 'This folder still contains notes. Move them elsewhere first.',
        },
        'only a trashed note',
      );
      await repo.moveNote(n.id, (await inbox(repo)).id);
      await repo.deleteFolder(kids[0]!.id);
      await repo.deleteFolder(root.id);
      ok(
        !(await repo.listFolders()).some((f) => f.id === root.id || f.id === kids[0]!.id),
        'both deleted',
      );
      ok((await repo.getNote(n.id)) !== null, 'the note survives');
    },
  },
  // The browser store refuses a move or delete of a missing folder as invalid
  // input; the native store reports it as not found.
  ...(
    [
      ['native', 'missing folders are reported as not found by the native store', 'not-found'],
      [
        'browser',
        'missing folders in a move or delete are refused as invalid by the browser store',
        'validation',
      ],
    ] as const
  ).map(([only, name, code]): ContractCase => ({
    name,
    only,
    async run(repo) {
      const { root } = await sandbox(repo);
      await rejects(
        repo.moveFolder('no-such-folder', null, 0),
        { code, message: 'Folder no-such-folder not found' },
        'move missing',
      );
      await rejects(
        repo.moveFolder(root.id, 'no-such-parent', 0),
        { code, message: 'Parent no-such-parent not found' },
        'missing parent',
      );
      await rejects(
        repo.deleteFolder('no-such-folder'),
        { code, message: 'Folder no-such-folder not found' },
        'delete missing',
      );
      await rejects(
        repo.reorderFolder('no-such-folder', 0),
        { code: 'not-found', message: 'Folder no-such-folder not found' },
        'reorder missing',
      );
    },
  })),
  {
    name: 'a new note starts at revision 1 with the empty document',
    async run(repo) {
      const box = await inbox(repo);
      const n = await repo.createNote({ folderId: box.id });
      equal(
        [
          n.title,
          n.revision,
          n.contentVersion,
          n.plainText,
          n.archivedAt,
          n.trashedAt,
          n.createdAt === n.updatedAt,
          n.folderId,
        ],
        ['', 1, 1, '', null, null, true, box.id],
        'new note fields',
      );
      equal(n.content, { type: 'doc', content: [{ type: 'paragraph' }] }, 'empty document');
      equal(await repo.getNote(n.id), n, 'read back');
      await rejects(
        repo.createNote({ folderId: 'no-such-folder' }),
        { code: 'not-found', message: 'Folder no-such-folder not found' },
        'missing folder',
      );
      equal(await repo.getNote('no-such-note'), null, 'unknown note is null');
    },
  },
  {
    name: 'a stale save is a revision conflict and writes nothing',
    async run(repo) {
      const n = await noteIn(repo, (await inbox(repo)).id, 'Draft');
      const receipt = await repo.saveNote({
        noteId: n.id,
        expectedRevision: 1,
        title: 'First',
        content: docOf('one'),
      });
      equal([receipt.noteId, receipt.revision], [n.id, 2], 'first save');
      const error = await rejects(
        repo.saveNote({
          noteId: n.id,
          expectedRevision: 1,
          title: 'Second',
          content: docOf('two'),
        }),
        {
          code: 'revision-conflict',
          name: 'RevisionConflictError',
          message: `Revision conflict for note ${n.id}: expected 1, found 2`,
        },
        'stale save',
      );
      const conflict = error as unknown as {
        noteId: string;
        expectedRevision: number;
        actualRevision: number;
      };
      equal(
        [conflict.noteId, conflict.expectedRevision, conflict.actualRevision],
        [n.id, 1, 2],
        'conflict fields',
      );
      await rejects(
        repo.saveNote({ noteId: n.id, expectedRevision: 3, title: 'Ahead', content: docOf('x') }),
        { code: 'revision-conflict' },
        'revision from the future',
      );
      const stored = await repo.getNote(n.id);
      equal(
        [stored?.title, stored?.plainText, stored?.revision, stored?.updatedAt],
        ['First', 'one', 2, receipt.updatedAt],
        'first save stands',
      );
      await rejects(
        repo.saveNote({
          noteId: 'no-such-note',
          expectedRevision: 1,
          title: '',
          content: docOf(''),
        }),
        { code: 'not-found', message: 'Note no-such-note not found' },
        'unknown note',
      );
    },
  },
  {
    name: 'a save derives plain text and preview; archived and trashed notes can be saved',
    async run(repo) {
      const { root } = await sandbox(repo);
      const n = await noteIn(repo, root.id, 'Plan');
      await repo.setArchived(n.id, true);
      await repo.setTrashed(n.id, true);
      await repo.saveNote({
        noteId: n.id,
        expectedRevision: 1,
        title: 'Plan',
        content: docOf('Hello', 'world'),
      });
      const stored = (await repo.getNote(n.id))!;
      equal([stored.plainText, stored.revision], ['Hello\nworld', 2], 'derived text');
      ok(stored.archivedAt !== null && stored.trashedAt !== null, 'still archived and trashed');
      const [summary] = await repo.listNotes(query({ kind: 'trash' }, { search: 'hello' }));
      equal([summary?.id, summary?.preview], [n.id, 'Hello world'], 'preview on one line');
    },
  },
  {
    name: 'a save naming lists answers its receipt, the row as listed and, per query, whether it is listed',
    async run(repo) {
      const { root, kids } = await sandbox(repo, 'Sub');
      const n = await noteIn(repo, kids[0]!.id, 'Plan');
      const queries: NoteQuery[] = [
        query({ kind: 'all' }),
        query({ kind: 'folder', folderId: root.id }),
        query({ kind: 'inbox' }),
        query({ kind: 'archive' }),
        query({ kind: 'all' }, { search: 'FERRY' }),
        query({ kind: 'all' }, { search: 'plan' }),
        query({ kind: 'inbox' }, { search: 'ferry', searchScope: 'all' }),
      ];
      const stale = { noteId: n.id, expectedRevision: 1, title: 'Trip', content: docOf('x') };
      for (const [step, revision] of [
        ['active', 1],
        ['archived', 2],
      ] as const) {
        if (step === 'archived') await repo.setArchived(n.id, true);
        const before = repo.changeCount ? await repo.changeCount() : null;
        const saved = await repo.saveNoteListed(
          { noteId: n.id, expectedRevision: revision, title: 'Trip', content: docOf('The ferry') },
          queries,
        );
        equal(saved.receipt.noteId, n.id, `${step}: receipt`);
        equal(saved.receipt.revision, revision + 1, `${step}: revision`);
        if (before !== null) {
          equal([saved.countBefore, saved.countAfter], [before, before + 1], `${step}: counts`);
          equal(await repo.changeCount!(), before + 1, `${step}: count now`);
        }
        const listed: boolean[] = [];
        for (const q of queries) {
          const row = (await repo.listNotes(q)).find((s) => s.id === n.id);
          listed.push(row !== undefined);
          if (row) equal(saved.summary, row, `${step}: the row as listed`);
        }
        equal(saved.listedIn, listed, `${step}: listed in`);
      }
      equal(
        (await repo.listNotes(query({ kind: 'archive' }))).some((s) => s.id === n.id),
        true,
        'listed in the Archive',
      );
      await rejects(repo.saveNoteListed(stale, queries), { code: 'revision-conflict' }, 'stale');
      equal((await repo.getNote(n.id))?.revision, 3, 'a refused save writes nothing');
    },
  },
  {
    name: 'archive and trash move notes between scopes without touching the revision',
    async run(repo) {
      const { root } = await sandbox(repo);
      const n = await noteIn(repo, root.id, 'Keep');
      const scopes = async () => {
        const result: string[] = [];
        for (const scope of [
          { kind: 'all' },
          { kind: 'archive' },
          { kind: 'trash' },
          { kind: 'folder', folderId: root.id },
        ] as const) {
          if ((await repo.listNotes(query(scope))).some((s) => s.id === n.id))
            result.push(scope.kind);
        }
        return result;
      };
      equal(await scopes(), ['all', 'folder'], 'active');
      await repo.setArchived(n.id, true);
      equal(await scopes(), ['archive'], 'archived');
      await repo.setTrashed(n.id, true);
      equal(await scopes(), ['trash'], 'archived and trashed');
      equal((await repo.counts()).trash, 1, 'trash count');
      equal((await repo.counts()).archive, 0, 'trash wins over archive');
      await repo.setTrashed(n.id, false);
      equal(await scopes(), ['archive'], 'restored from the Trash into the Archive');
      await repo.setArchived(n.id, false);
      equal(await scopes(), ['all', 'folder'], 'active again');
      equal((await repo.getNote(n.id))?.revision, 1, 'revision unchanged');
      for (const op of [
        () => repo.setArchived('no-such-note', true),
        () => repo.setTrashed('no-such-note', true),
      ]) {
        await rejects(
          op(),
          { code: 'not-found', message: 'Note no-such-note not found' },
          'unknown note',
        );
      }
    },
  },
  {
    name: 'duplicating gives an active copy at revision 1 with the same links',
    async run(repo) {
      const { root } = await sandbox(repo);
      const source = await noteIn(repo, root.id, 'Plan', 'Body text');
      const untitled = await repo.createNote({ folderId: root.id, title: '' });
      const attachment = await repo.addAttachment({
        originalName: 'a.png',
        mediaType: 'image/png',
        bytes: PNG,
      });
      await repo.linkAttachment(source.id, attachment.id);
      await repo.saveNote({
        noteId: source.id,
        expectedRevision: 1,
        title: 'Plan',
        content: docOf('Body text'),
      });
      await repo.setArchived(source.id, true);
      await repo.setTrashed(source.id, true);
      const copy = await repo.duplicateNote(source.id);
      equal(
        [copy.title, copy.folderId, copy.revision, copy.archivedAt, copy.trashedAt, copy.plainText],
        ['Plan (copy)', root.id, 1, null, null, 'Body text'],
        'copy fields',
      );
      ok(copy.id !== source.id, 'new id');
      equal(copy.content, docOf('Body text'), 'content copied');
      const links = (await repo.snapshot()).noteAttachments.filter((l) => l.noteId === copy.id);
      equal(
        links,
        [{ noteId: copy.id, attachmentId: attachment.id }],
        'links copied, attachment shared',
      );
      equal((await repo.duplicateNote(untitled.id)).title, 'Untitled (copy)', 'untitled copy');
      await rejects(
        repo.duplicateNote('no-such-note'),
        { code: 'not-found', message: 'Note no-such-note not found' },
        'unknown note',
      );
    },
  },
  {
    name: 'moving a note checks both the note and the folder',
    async run(repo) {
      const { root, kids } = await sandbox(repo, 'Child');
      const n = await noteIn(repo, root.id, 'Mover');
      await repo.moveNote(n.id, kids[0]!.id);
      equal((await repo.getNote(n.id))?.folderId, kids[0]!.id, 'moved');
      equal((await repo.getNote(n.id))?.revision, 1, 'revision unchanged');
      await rejects(
        repo.moveNote(n.id, 'no-such-folder'),
        { code: 'not-found', message: 'Folder no-such-folder not found' },
        'missing folder',
      );
      await rejects(
        repo.moveNote('no-such-note', root.id),
        { code: 'not-found', message: 'Note no-such-note not found' },
        'missing note',
      );
    },
  },
  {
    name: 'counts: the Inbox alone, folders with their descendants, a member for every folder',
    async run(repo) {
      const box = await inbox(repo);
      const sub = await repo.createFolder({ name: 'Sub', parentId: box.id });
      const empty = await repo.createFolder({ name: 'Empty', parentId: null });
      await noteIn(repo, sub.id, 'Deep');
      const archived = await noteIn(repo, sub.id, 'Archived');
      await repo.setArchived(archived.id, true);
      const counts = await repo.counts();
      equal([counts.all, counts.inbox, counts.archive, counts.trash], [7, 1, 1, 0], 'scope counts');
      equal(
        [counts.byFolder[box.id], counts.byFolder[sub.id], counts.byFolder[empty.id]],
        [2, 1, 0],
        'folder counts',
      );
      equal(Object.keys(counts.byFolder).length, 12, 'one member per folder');
      equal(
        await titles(repo, query({ kind: 'inbox' })),
        ['Quick capture ideas'],
        'Inbox scope excludes subfolders',
      );
      equal(
        new Set(await titles(repo, query({ kind: 'folder', folderId: box.id }))),
        new Set(['Deep', 'Quick capture ideas']),
        'folder scope includes them',
      );
    },
  },
  {
    name: 'search filters within the scope or, widened, across the library',
    async run(repo) {
      const { root, kids } = await sandbox(repo, 'Child');
      await noteIn(repo, kids[0]!.id, 'project plan');
      await noteIn(repo, root.id, 'Other', 'PLANNING ahead');
      await noteIn(repo, (await inbox(repo)).id, 'outside', 'plan b');
      await noteIn(repo, root.id, 'Pla n');
      const scope = { kind: 'folder', folderId: root.id } as const;
      const sorted = async (q: NoteQuery) => (await titles(repo, q)).sort();
      equal(
        await sorted(query(scope, { search: '  Plan ', searchScope: 'current' })),
        ['Other', 'project plan'],
        'current scope',
      );
      equal(
        await sorted(query(scope, { search: 'plan', searchScope: 'all' })),
        ['Other', 'outside', 'project plan'],
        'widened',
      );
      equal(
        (await titles(repo, query(scope, { search: '   ', searchScope: 'all' }))).length,
        10,
        'blank widened search lists every active note',
      );
      equal(
        (await titles(repo, query(scope, { search: '   ' }))).length,
        3,
        'blank search does not filter',
      );
    },
  },
  {
    name: 'notes sort by title or by time in both directions',
    async run(repo) {
      const { root } = await sandbox(repo);
      for (const t of ['banana', 'apple', 'cherry']) await noteIn(repo, root.id, t);
      const scope = { kind: 'folder', folderId: root.id } as const;
      equal(
        await titles(repo, { scope, sort: { key: 'title', direction: 'asc' } }),
        ['apple', 'banana', 'cherry'],
        'title asc',
      );
      equal(
        await titles(repo, { scope, sort: { key: 'title', direction: 'desc' } }),
        ['cherry', 'banana', 'apple'],
        'title desc',
      );
      const asc = await repo.listNotes({ scope, sort: { key: 'updatedAt', direction: 'asc' } });
      ok(
        asc.every((n, i) => i === 0 || asc[i - 1]!.updatedAt <= n.updatedAt),
        'time ascending',
      );
    },
  },
  {
    name: 'search composes accents before comparing',
    only: 'browser',
    async run(repo) {
      await noteIn(repo, (await inbox(repo)).id, 'Cafe\u0301 menu');
      equal(
        await titles(repo, query({ kind: 'all' }, { search: 'CAFÉ' })),
        ['Cafe\u0301 menu'],
        'composed search finds decomposed title',
      );
    },
  },
  {
    name: 'search compares lower-cased text without composing accents',
    only: 'native',
    async run(repo) {
      await noteIn(repo, (await inbox(repo)).id, 'Cafe\u0301 menu');
      equal(
        await titles(repo, query({ kind: 'all' }, { search: 'CAFÉ' })),
        [],
        'composed search misses decomposed title',
      );
      equal(
        await titles(repo, query({ kind: 'all' }, { search: 'CAFE\u0301' })),
        ['Cafe\u0301 menu'],
        'same form matches',
      );
    },
  },
  {
    name: 'attachments keep their bytes and digest; links are stored once',
    async run(repo) {
      const n = await noteIn(repo, (await inbox(repo)).id, 'Pictures');
      const a = await repo.addAttachment({
        originalName: 'abc.png',
        mediaType: 'image/png',
        bytes: new Uint8Array([97, 98, 99]),
      });
      ok(/^[0-9a-f-]{36}$/.test(a.id), 'a new UUID id');
      equal(
        [a.originalName, a.mediaType, a.byteLength, a.checksum],
        ['abc.png', 'image/png', 3, ABC_SHA256],
        'attachment fields',
      );
      equal(await repo.getAttachmentBytes(a.id), new Uint8Array([97, 98, 99]), 'bytes read back');
      equal(
        await repo.getAttachmentBytes('no-such-attachment'),
        null,
        'unknown attachment is null',
      );
      await repo.linkAttachment(n.id, a.id);
      await repo.linkAttachment(n.id, a.id);
      const snap = await repo.snapshot();
      equal(
        snap.noteAttachments.filter((l) => l.noteId === n.id),
        [{ noteId: n.id, attachmentId: a.id }],
        'one link',
      );
      ok(
        snap.attachments.some((x) => x.id === a.id),
        'listed in the snapshot',
      );
      await rejects(repo.linkAttachment('no-such-note', a.id), {}, 'link to an unknown note');
      await rejects(
        repo.linkAttachment(n.id, 'no-such-attachment'),
        {},
        'link to an unknown attachment',
      );
      equal((await repo.snapshot()).noteAttachments, snap.noteAttachments, 'links unchanged');
    },
  },
  {
    name: 'an attachment given an id keeps it; unsafe or taken ids are refused',
    async run(repo) {
      const first = await repo.addAttachment({
        originalName: 'a.png',
        mediaType: 'image/png',
        bytes: PNG,
        id: 'Keep_this-1',
      });
      equal(first.id, 'Keep_this-1', 'given id kept');
      for (const id of ['', '../escape', 'a b', 'dot.png', 'sl/ash', 'é']) {
        await rejects(
          repo.addAttachment({ originalName: 'x.png', mediaType: 'image/png', bytes: PNG, id }),
          { code: 'validation', message: `Unsafe attachment id: ${id}` },
          `id ${JSON.stringify(id)}`,
        );
      }
      await rejects(
        repo.addAttachment({
          originalName: 'b.png',
          mediaType: 'image/png',
          bytes: new Uint8Array([9]),
          id: 'Keep_this-1',
        }),
        {},
        'id already present',
      );
      equal(await repo.getAttachmentBytes('Keep_this-1'), PNG, 'the first bytes stay');
      equal(
        (await repo.snapshot()).attachments.filter((a) => a.id === 'Keep_this-1').length,
        1,
        'one row',
      );
    },
  },
  {
    name: 'a zero-byte attachment reads back as empty bytes',
    only: 'browser',
    async run(repo) {
      const a = await repo.addAttachment({
        originalName: 'e.png',
        mediaType: 'image/png',
        bytes: new Uint8Array(),
      });
      equal(await repo.getAttachmentBytes(a.id), new Uint8Array(), 'empty, not null');
    },
  },
  {
    name: 'a zero-byte attachment reads back as null through the shell',
    only: 'native',
    async run(repo) {
      const a = await repo.addAttachment({
        originalName: 'e.png',
        mediaType: 'image/png',
        bytes: new Uint8Array(),
      });
      equal(await repo.getAttachmentBytes(a.id), null, 'empty reply reads as null');
    },
  },
  {
    name: 'an export imports back as an independent copy under new ids',
    async run(repo) {
      const { root, kids } = await sandbox(repo, 'Child');
      const a = await repo.addAttachment({
        originalName: 'p.png',
        mediaType: 'image/png',
        bytes: PNG,
      });
      const content: EditorDocument = {
        type: 'doc',
        content: [
          para('With image'),
          { type: 'image', attrs: { attachmentId: a.id, alt: 'p.png', widthPercent: 50 } },
        ],
      };
      const n = await repo.createNote({ folderId: kids[0]!.id, title: 'Illustrated', content });
      await repo.linkAttachment(n.id, a.id);
      await repo.setArchived(n.id, true);
      const exported = await repo.exportLibrary();
      equal(
        [exported.schemaVersion, exported.contentVersion, exported.app.name],
        [1, 1, 'Vexalune'],
        'export header',
      );
      equal(
        exported.attachments.find((x) => x.id === a.id)?.dataBase64,
        'iVBORw0KGgoBAgM=',
        'bytes as base64',
      );
      ok(
        exported.attachments.every((x) => !('ownedRelativePath' in x)),
        'no stored paths in the file',
      );

      const report = await repo.importLibrary(
        JSON.parse(JSON.stringify(exported)) as PortableLibrary,
      );
      equal(
        [report.importedFolders, report.importedNotes, report.importedAttachments, report.warnings],
        [exported.folders.length, exported.notes.length, exported.attachments.length, []],
        'report',
      );
      const ids = [...exported.folders, ...exported.notes, ...exported.attachments].map(
        (x) => x.id,
      );
      equal(new Set(Object.keys(report.idMap)), new Set(ids), 'every id mapped');
      ok(
        ids.every((id) => report.idMap[id] !== id),
        'every id is new',
      );

      const folders = await repo.listFolders();
      equal(
        folders.filter((f) => f.protectedRole === 'inbox').length,
        1,
        'still exactly one protected Inbox',
      );
      const newChild = folders.find((f) => f.id === report.idMap[kids[0]!.id]);
      equal(newChild?.parentId, report.idMap[root.id], 'parent remapped');
      const copy = (await repo.getNote(report.idMap[n.id]!))!;
      equal(
        [copy.title, copy.folderId, copy.revision, copy.archivedAt],
        ['Illustrated', newChild?.id, 1, exported.notes.find((x) => x.id === n.id)?.archivedAt],
        'note copied',
      );
      ok(copy.archivedAt !== null, 'archived state kept');
      equal(
        (copy.content.content?.[1]?.attrs as { attachmentId?: string }).attachmentId,
        report.idMap[a.id],
        'image points at the new attachment',
      );
      equal(await repo.getAttachmentBytes(report.idMap[a.id]!), PNG, 'bytes copied');
      const links = (await repo.snapshot()).noteAttachments.filter((l) => l.noteId === copy.id);
      equal(links, [{ noteId: copy.id, attachmentId: report.idMap[a.id] }], 'link remapped');
      equal((await repo.getNote(n.id))?.folderId, kids[0]!.id, 'the original is untouched');
    },
  },
  {
    name: 'an import repairs dangling references with warnings',
    async run(repo) {
      const box = await inbox(repo);
      const library = emptyLibrary();
      library.folders = [
        portableFolder('orphan', 'Orphan', 'gone'),
        portableFolder('box', 'Old Inbox', null, 'inbox'),
      ];
      library.notes = [
        portableNote('n1', 'nowhere', 'Lost note', {
          type: 'doc',
          content: [{ type: 'image', attrs: { attachmentId: 'not-in-file' } }],
        }),
        portableNote('n2', 'nowhere', ''),
        {
          ...portableNote('n3', 'box', 'Kept'),
          revision: 0,
          createdAt: 0,
          archivedAt: 5,
          trashedAt: 6,
        },
      ];
      library.noteAttachments = [{ noteId: 'n1', attachmentId: 'not-in-file' }];
      const report = await repo.importLibrary(library);
      equal(
        report.warnings,
        [
          'Folder "Orphan" had a missing parent; imported at top level',
          'Note "Lost note" referenced a missing folder; moved to Inbox',
          'Note "n2" referenced a missing folder; moved to Inbox',
        ],
        'warnings',
      );
      const folders = await repo.listFolders();
      const orphan = folders.find((f) => f.id === report.idMap.orphan)!;
      equal([orphan.parentId, orphan.protectedRole], [null, null], 'orphan at the top level');
      equal(
        folders.find((f) => f.id === report.idMap.box)?.protectedRole,
        null,
        'imported Inbox is ordinary',
      );
      const lost = (await repo.getNote(report.idMap.n1!))!;
      equal(lost.folderId, box.id, 'moved to the Inbox');
      equal(
        (lost.content.content?.[0]?.attrs as { attachmentId?: string }).attachmentId,
        'not-in-file',
        'unknown image id kept',
      );
      const kept = (await repo.getNote(report.idMap.n3!))!;
      equal(
        [kept.revision, kept.archivedAt, kept.trashedAt],
        [1, 5, 6],
        'revision 0 becomes 1, both times kept',
      );
      ok(kept.createdAt > 0, 'time 0 becomes the import time');
      equal(
        (await repo.snapshot()).noteAttachments.filter((l) => l.noteId === lost.id),
        [],
        'dangling link dropped',
      );
    },
  },
  {
    name: 'an import is refused whole for a wrong version, a cycle or duplicate ids',
    async run(repo) {
      await refusesImport(
        repo,
        { ...emptyLibrary(), schemaVersion: 2 },
        { code: 'validation', message: 'Unsupported export schema version 2; expected 1' },
        'version 2',
      );
      const cycle = emptyLibrary();
      cycle.folders = [portableFolder('a', 'Alpha', 'b'), portableFolder('b', 'Beta', 'a')];
      await refusesImport(
        repo,
        cycle,
        { code: 'validation', message: 'Import contains a folder cycle at "Alpha"' },
        'two-folder cycle',
      );
      const self = emptyLibrary();
      self.folders = [portableFolder('s', 'Self', 's')];
      await refusesImport(
        repo,
        self,
        { code: 'validation', message: 'Import contains a folder cycle at "Self"' },
        'self parent',
      );
      const dupFolders = emptyLibrary();
      dupFolders.folders = [portableFolder('d', 'One'), portableFolder('d', 'Two')];
      await refusesImport(repo, dupFolders, {}, 'duplicate folder ids');
      const dupNotes = emptyLibrary();
      dupNotes.folders = [portableFolder('f', 'F')];
      dupNotes.notes = [portableNote('n', 'f', 'One'), portableNote('n', 'f', 'Two')];
      await refusesImport(repo, dupNotes, {}, 'duplicate note ids');
      const empty = await repo.importLibrary(emptyLibrary());
      equal(
        [
          empty.importedFolders,
          empty.importedNotes,
          empty.importedAttachments,
          empty.warnings,
          Object.keys(empty.idMap),
        ],
        [0, 0, 0, [], []],
        'empty import',
      );
    },
  },
  {
    name: 'an import with values of the wrong type changes nothing',
    async run(repo) {
      const cases: Array<[string, (l: PortableLibrary) => void]> = [
        [
          'folder name a number',
          (l) => {
            l.folders = [{ ...portableFolder('f', 'F'), name: 5 as unknown as string }];
          },
        ],
        [
          'sibling order a string',
          (l) => {
            l.folders = [{ ...portableFolder('f', 'F'), siblingOrder: '1' as unknown as number }];
          },
        ],
        [
          'note title missing',
          (l) => {
            l.folders = [portableFolder('f', 'F')];
            const n = portableNote('n', 'f', 'T') as Partial<Note>;
            delete n.title;
            l.notes = [n as Note];
          },
        ],
        [
          'revision a fraction',
          (l) => {
            l.folders = [portableFolder('f', 'F')];
            l.notes = [{ ...portableNote('n', 'f', 'T'), revision: 2.5 }];
          },
        ],
        [
          'link id an object',
          (l) => {
            l.noteAttachments = [{ noteId: {} as unknown as string, attachmentId: 'a' }];
          },
        ],
      ];
      for (const [what, spoil] of cases) {
        const library = emptyLibrary();
        spoil(library);
        await refusesImport(repo, library, {}, what);
      }
    },
  },
  {
    name: 'ids that name object properties import like any other',
    async run(repo) {
      const library = emptyLibrary();
      library.folders = [
        portableFolder('__proto__', 'Proto'),
        portableFolder('constructor', 'Ctor', '__proto__'),
      ];
      library.notes = [
        portableNote('toString', 'constructor', 'Odd'),
        portableNote('hasOwnProperty', '__proto__', 'Odder'),
      ];
      const report = await repo.importLibrary(library);
      equal(report.warnings, [], 'no warnings');
      for (const id of ['__proto__', 'constructor', 'toString', 'hasOwnProperty']) {
        ok(
          Object.prototype.hasOwnProperty.call(report.idMap, id) &&
            typeof report.idMap[id] === 'string',
          `idMap has ${id}`,
        );
      }
      const mapped = (id: string): string => report.idMap[id]!;
      const folders = await repo.listFolders();
      equal(
        folders.find((f) => f.id === mapped('constructor'))?.parentId,
        mapped('__proto__'),
        'parent by odd id',
      );
      equal(
        (await repo.getNote(mapped('toString')))?.folderId,
        mapped('constructor'),
        'note folder by odd id',
      );
      const counts = await repo.counts();
      equal(counts.byFolder[mapped('__proto__')], 2, 'counted under the odd folder');
    },
  },
  {
    name: 'base64 without padding imports in the browser store',
    only: 'browser',
    async run(repo) {
      const library = emptyLibrary({ attachments: [portableAttachment(4, 'YWJjZA')] });
      const report = await repo.importLibrary(library);
      equal(
        await repo.getAttachmentBytes(report.idMap.a!),
        new Uint8Array([97, 98, 99, 100]),
        'decoded',
      );
    },
  },
  {
    name: 'base64 that does not decode fails the browser import as a failed save',
    only: 'browser',
    async run(repo) {
      const library = emptyLibrary({ attachments: [portableAttachment(3, 'YW*j')] });
      await refusesImport(
        repo,
        library,
        { code: 'persistence', name: 'PersistenceError', message: 'Failed to save library' },
        'bad symbol',
      );
    },
  },
  {
    name: 'base64 without padding is refused by the native store',
    only: 'native',
    async run(repo) {
      const library = emptyLibrary({ attachments: [portableAttachment(4, 'YWJjZA')] });
      await refusesImport(
        repo,
        library,
        { code: 'validation', messagePrefix: 'Invalid attachment base64: ' },
        'unpadded',
      );
    },
  },
  {
    name: 'content the editor cannot show travels unchanged through duplicate, move and export',
    async run(repo, ctx) {
      // The browser store's import check lets through what it does not look at
      // (attributes, where a node stands); the native store takes any JSON.
      const contents: unknown[] = [
        {
          type: 'doc',
          content: [
            {
              type: 'paragraph',
              attrs: { textAlign: 'center' },
              content: [{ type: 'text', text: 'x' }],
            },
            { type: 'listItem', content: [{ type: 'paragraph' }] },
          ],
        },
      ];
      if (ctx.store === 'native') {
        contents.push(
          {
            type: 'doc',
            content: [
              {
                type: 'paragraph',
                content: [{ type: 'text', text: 'hi', marks: [{ type: 'highlight' }] }],
              },
              {
                type: 'paragraph',
                content: [{ type: 'mention', attrs: { id: 'ana', label: 'Ana' } }],
              },
            ],
          },
          'A note whose content is a text',
        );
      }
      const library = emptyLibrary({
        folders: [portableFolder('f', 'Kept'), portableFolder('g', 'Elsewhere')],
        notes: contents.map((content, i) =>
          portableNote(`n${i}`, 'f', `Odd ${i}`, content as EditorDocument),
        ),
      });
      const report = await repo.importLibrary(library);
      for (const [i, content] of contents.entries()) {
        const id = report.idMap[`n${i}`]!;
        equal((await repo.getNote(id))?.content, content, `imported ${i}`);
        const copy = await repo.duplicateNote(id);
        equal(copy.content, content, `duplicated ${i}`);
        await repo.moveNote(id, report.idMap.g!);
        equal((await repo.getNote(id))?.content, content, `moved ${i}`);
        const exported = await repo.exportLibrary();
        for (const noteId of [id, copy.id]) {
          equal(exported.notes.find((n) => n.id === noteId)?.content, content, `exported ${i}`);
        }
      }
    },
  },
  {
    name: 'preferences are null until saved, then read back',
    async run(repo) {
      equal(await repo.getPreferences(), null, 'before any save');
      const prefs = {
        selectedScope: { kind: 'trash' } as const,
        theme: 'dark' as const,
        paneWidths: { sidebar: 200, list: 300 },
        expandedFolderIds: ['x'],
      };
      await repo.savePreferences(prefs);
      equal(await repo.getPreferences(), prefs, 'read back');
      const exported = await repo.exportLibrary();
      ok(!JSON.stringify(exported).includes('"theme"'), 'never exported');
    },
  },
  {
    name: 'the location is described without note contents',
    async run(repo) {
      const text = await repo.describeLocation();
      ok(typeof text === 'string' && text.length > 0, 'a description');
      ok(!text.includes('Vexalune brings back'), 'no note contents');
    },
  },
  ...heldCases,
];

/** The cases that apply to one store. */
export function casesFor(store: StoreKind): ContractCase[] {
  return contractCases.filter((c) => c.only === undefined || c.only === store);
}
