import { describe, expect, it } from 'vitest';
import { fixedClock } from '../domain/clock';
import { sequentialIdSource } from '../domain/ids';
import type { LibrarySnapshot } from '../domain/seed';
import type { EditorDocument, Folder, Note } from '../domain/types';
import { bytesToBase64 } from '../domain/base64';
import { ValidationError } from '../domain/errors';
import { emptyLibrary } from './contract/emptyLibrary';
import { LibraryCore } from './libraryCore';
import type { PortableAttachment, PortableLibrary } from './repository';

const NOW = 5_000;

function folder(id: string, extra: Partial<Folder> = {}): Folder {
  return {
    id,
    parentId: null,
    name: id,
    siblingOrder: 0,
    createdAt: 1,
    updatedAt: 1,
    protectedRole: null,
    ...extra,
  };
}

function note(id: string, folderId: string, extra: Partial<Note> = {}): Note {
  return {
    id,
    folderId,
    title: id,
    content: {
      type: 'doc',
      content: [{ type: 'paragraph', content: [{ type: 'text', text: id }] }],
    },
    contentVersion: 1,
    plainText: id,
    createdAt: 10,
    updatedAt: 10,
    revision: 1,
    archivedAt: null,
    trashedAt: null,
    ...extra,
  };
}

function core(snapshot: Partial<LibrarySnapshot> = {}) {
  return new LibraryCore(
    {
      folders: [folder('inbox', { protectedRole: 'inbox' })],
      notes: [],
      attachments: [],
      noteAttachments: [],
      ...snapshot,
    },
    sequentialIdSource('new'),
    fixedClock(NOW),
  );
}

function attachment(id: string, byteLength: number, dataBase64 = ''): PortableAttachment {
  return {
    id,
    originalName: `${id}.png`,
    mediaType: 'image/png',
    byteLength,
    createdAt: 1,
    dataBase64,
  };
}

function refuses(c: LibraryCore, input: unknown, message: string | RegExp) {
  const before = c.snapshot();
  let error: unknown;
  try {
    c.importLibrary(input as PortableLibrary);
  } catch (e) {
    error = e;
  }
  expect(error).toBeInstanceOf(ValidationError);
  if (typeof message === 'string') expect((error as Error).message).toBe(message);
  else expect((error as Error).message).toMatch(message);
  expect(c.snapshot()).toEqual(before);
  expect(c.allAttachmentBytes.size).toBe(0);
}

const TEN_MIB_BASE64 = bytesToBase64(new Uint8Array(10 * 1024 * 1024));

describe('LibraryCore import checks', () => {
  const MiB = 1024 * 1024;
  it.each<[string, unknown, string | RegExp]>([
    ['not an object', null, 'Import is not a library object'],
    [
      'schema version 2',
      emptyLibrary({ schemaVersion: 2 }),
      'Unsupported export schema version 2; expected 1',
    ],
    [
      'no folders list',
      { ...emptyLibrary(), folders: undefined },
      'Export is missing folders or notes arrays',
    ],
    [
      'stated sizes one byte over the budget',
      emptyLibrary({
        attachments: [
          ...Array.from({ length: 20 }, (_, i) => attachment(`a${i}`, 10 * MiB)),
          attachment('last', 1),
        ],
      }),
      'Import exceeds the 200 MiB attachment budget',
    ],
    [
      'one attachment stated over 10 MiB',
      emptyLibrary({ attachments: [attachment('big', 10 * MiB + 1)] }),
      'Attachment "big.png" is larger than the 10 MiB limit',
    ],
    [
      'attachments stating little but decoding to more than the budget',
      emptyLibrary({
        attachments: Array.from({ length: 21 }, (_, i) => attachment(`s${i}`, 1, TEN_MIB_BASE64)),
      }),
      'Import exceeds the 200 MiB attachment budget',
    ],
    [
      'one attachment decoding to more than it states',
      emptyLibrary({
        attachments: [attachment('liar', 3, bytesToBase64(new Uint8Array(10 * MiB + 1)))],
      }),
      'Attachment "liar.png" is larger than the 10 MiB limit',
    ],
    [
      'duplicate attachment ids',
      emptyLibrary({ attachments: [attachment('d', 1, 'AA=='), attachment('d', 1, 'AA==')] }),
      'Import contains the attachment id "d" more than once',
    ],
    [
      'a note with a bad document',
      emptyLibrary({
        folders: [folder('f')],
        notes: [
          note('n', 'f', {
            title: '',
            content: {
              type: 'doc',
              content: [
                { type: 'video' },
                { type: 'text', text: 'x', marks: [{ type: 'underline' }] },
              ],
            },
          }),
        ],
      }),
      'Note "n" has invalid content: Unsupported node type: video; Unsupported mark type: underline',
    ],
    [
      'a note whose content is not a document',
      emptyLibrary({
        folders: [folder('f')],
        notes: [note('n', 'f', { content: null as unknown as EditorDocument })],
      }),
      'Note "n" has invalid content: Document is not an object',
    ],
    [
      'a folder that is not an object',
      emptyLibrary({ folders: ['f' as unknown as Folder] }),
      'Import has an invalid folder at position 1: not an object',
    ],
    [
      'a nullable time of the wrong type',
      emptyLibrary({
        folders: [folder('f')],
        notes: [note('n', 'f', { archivedAt: '5' as unknown as number })],
      }),
      'Import has an invalid note at position 1: "archivedAt" must be an integer or null',
    ],
    [
      'a required id missing',
      emptyLibrary({ folders: [{ ...folder('f'), id: undefined as unknown as string }] }),
      'Import has an invalid folder at position 1: "id" is missing',
    ],
  ])('refuses %s and changes nothing', (_name, input, message) => {
    refuses(core(), input, message);
  });

  it('leaves base64 that does not decode to the decoding step, after every check of the file', () => {
    const bad = attachment('x', 3, 'YW*j');
    const c = core();
    const before = c.snapshot();
    expect(() => c.importLibrary(emptyLibrary({ attachments: [bad] }))).toThrow(
      expect.objectContaining({ name: 'InvalidCharacterError' }),
    );
    expect(c.snapshot()).toEqual(before);
    expect(c.allAttachmentBytes.size).toBe(0);
    // a refused document is still reported first
    refuses(
      c,
      emptyLibrary({
        attachments: [bad],
        notes: [note('n', 'inbox', { content: null as unknown as EditorDocument })],
      }),
      'Note "n" has invalid content: Document is not an object',
    );
  });

  it('accepts sizes exactly at the limits', () => {
    const c = core();
    const report = c.importLibrary(
      emptyLibrary({ attachments: [attachment('a', 10 * MiB, bytesToBase64(new Uint8Array(3)))] }),
    );
    expect(report.importedAttachments).toBe(1);
    expect(c.snapshot().attachments[0]).toMatchObject({
      byteLength: 10 * MiB,
      originalName: 'a.png',
    });
  });
});

describe('LibraryCore import rules of the browser store', () => {
  it('warns about a folder whose parent key is absent', () => {
    const orphan = folder('o') as Partial<Folder>;
    delete orphan.parentId;
    const report = core().importLibrary(emptyLibrary({ folders: [orphan as Folder] }));
    expect(report.warnings).toEqual(['Folder "o" had a missing parent; imported at top level']);
  });

  it('resolves references only against imported ids of the right kind', () => {
    const c = core();
    // a note naming a note id as its folder, and a folder naming a note id as parent
    const report = c.importLibrary(
      emptyLibrary({
        folders: [folder('f', { parentId: 'n' })],
        notes: [note('n', 'n'), note('m', 'f')],
        attachments: [attachment('f', 1, 'AA==')],
        noteAttachments: [
          { noteId: 'f', attachmentId: 'n' },
          { noteId: 'm', attachmentId: 'f' },
        ],
      }),
    );
    const snap = c.snapshot();
    const newFolder = snap.folders.find((f) => f.name === 'f')!;
    expect(newFolder.parentId).toBeNull();
    expect(snap.notes.find((x) => x.title === 'n')!.folderId).toBe('inbox');
    expect(snap.notes.find((x) => x.title === 'm')!.folderId).toBe(newFolder.id);
    expect(snap.noteAttachments).toEqual([
      {
        noteId: snap.notes.find((x) => x.title === 'm')!.id,
        attachmentId: snap.attachments[0]!.id,
      },
    ]);
    expect(report.warnings).toEqual([
      'Folder "f" had a missing parent; imported at top level',
      'Note "n" referenced a missing folder; moved to Inbox',
    ]);
  });

  it('files a note into the first folder when there is no Inbox, and refuses when there is no folder at all', () => {
    const c = core({ folders: [folder('plain')] });
    c.importLibrary(emptyLibrary({ notes: [note('n', 'gone')] }));
    expect(c.snapshot().notes[0]!.folderId).toBe('plain');
    refuses(
      core({ folders: [] }),
      emptyLibrary({ notes: [note('n', 'gone')] }),
      'No target folder for imported note',
    );
  });

  it('keeps file order, stated sizes and checksums, and appends after existing rows', () => {
    const c = core({ notes: [note('old', 'inbox')] });
    const report = c.importLibrary(
      emptyLibrary({
        folders: [
          folder('child', { parentId: 'parent', siblingOrder: 7 }),
          folder('parent', { createdAt: 0 }),
        ],
        notes: [
          note('x', 'child', { createdAt: 0, updatedAt: 20, revision: -2, contentVersion: 9 }),
        ],
        attachments: [{ ...attachment('a', 99, ''), checksum: 'abc' }],
      }),
    );
    const snap = c.snapshot();
    expect(snap.folders.map((f) => [f.name, f.siblingOrder, f.createdAt])).toEqual([
      ['inbox', 0, 1],
      ['child', 7, 1],
      ['parent', 0, NOW],
    ]);
    expect(snap.folders[1]!.parentId).toBe(report.idMap.parent);
    expect(
      snap.notes.map((n) => [n.title, n.createdAt, n.updatedAt, n.revision, n.contentVersion]),
    ).toEqual([
      ['old', 10, 10, 1, 1],
      ['x', NOW, 20, 1, 1],
    ]);
    expect(snap.attachments).toEqual([
      {
        id: report.idMap.a,
        originalName: 'a.png',
        mediaType: 'image/png',
        byteLength: 99,
        createdAt: 1,
        checksum: 'abc',
      },
    ]);
    expect(c.allAttachmentBytes.get(report.idMap.a!)).toEqual(new Uint8Array());
    expect(Object.getPrototypeOf(report.idMap)).toBeNull();
  });
});

/** A fresh document of one linked word. */
const linkedDoc = (): EditorDocument => ({
  type: 'doc',
  content: [
    {
      type: 'paragraph',
      content: [
        {
          type: 'text',
          text: 'x',
          marks: [{ type: 'link', attrs: { href: 'https://a.example' } }],
        },
      ],
    },
  ],
});

describe('LibraryCore records', () => {
  it('keeps its own copy of an imported document', () => {
    const c = core();
    const content = linkedDoc();
    const report = c.importLibrary(emptyLibrary({ notes: [note('n', 'inbox', { content })] }));
    (content.content![0]!.content![0]!.marks![0]!.attrs as { href: string }).href =
      'javascript:changed';
    content.content![0]!.content!.push({ type: 'text', text: 'more' });
    expect(c.getNote(report.idMap.n!)!.content).toEqual(linkedDoc());
  });

  it('hands out copies, never its own records', () => {
    const c = core({ notes: [note('n', 'inbox')] });
    const got = c.getNote('n')!;
    got.title = 'changed';
    (got.content.content![0]!.content![0] as { text: string }).text = 'changed';
    c.listFolders()[0]!.name = 'changed';
    expect(c.getNote('n')!.title).toBe('n');
    expect(c.getNote('n')!.plainText).toBe('n');
    expect(c.getNote('n')!.content.content![0]!.content![0]!.text).toBe('n');
    expect(c.listFolders()[0]!.name).toBe('inbox');
  });

  it('puts new and duplicated notes first and appends new folders', () => {
    const c = core({ notes: [note('n', 'inbox')] });
    const made = c.createNote({ folderId: 'inbox', title: '  spaced  ' });
    expect(made.title).toBe('  spaced  ');
    const copy = c.duplicateNote('n');
    c.createFolder({ name: 'Last', parentId: null });
    expect(c.snapshot().notes.map((x) => x.id)).toEqual([copy.id, made.id, 'n']);
    expect(c.listFolders().map((f) => f.name)).toEqual(['inbox', 'Last']);
  });

  it('keeps byFolder without a prototype so any id is an own key', () => {
    const c = core({
      folders: [folder('__proto__'), folder('constructor', { parentId: '__proto__' })],
      notes: [note('n', 'constructor')],
    });
    const counts = c.counts();
    expect(Object.getPrototypeOf(counts.byFolder)).toBeNull();
    expect({ ...counts.byFolder }).toEqual({ ['__proto__']: 1, constructor: 1 });
    expect(counts.inbox).toBe(0);
  });
});
