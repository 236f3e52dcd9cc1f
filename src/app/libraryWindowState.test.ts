import { describe, expect, it } from 'vitest';
import { testFolder, testNote } from '../../test/testRecords';
import type { IncomingVersion } from '../features/editor';
import type { NoteSummary } from '../storage';
import {
  applyLibraryWindow,
  currentQuery,
  initialLibraryWindowState,
  listIdentity,
} from './libraryWindowState';
import type { LibraryWindowAction } from './libraryWindowState';
import { applyOpenNote, initialOpenNote } from './openNoteState';

const row = (id: string, updatedAt: number, title = id): NoteSummary => ({
  id,
  folderId: 'inbox',
  title,
  preview: '',
  updatedAt,
  createdAt: 1,
  revision: 1,
  archivedAt: null,
  trashedAt: null,
});

const run = (actions: LibraryWindowAction[], from = initialLibraryWindowState()) =>
  actions.reduce(applyLibraryWindow, from);

const counts = { all: 0, inbox: 0, archive: 0, trash: 0, byFolder: {} };

describe('applyLibraryWindow', () => {
  it('starts ready with the list read for the query restored before it', () => {
    const s = run([
      { type: 'queryChanged', changes: { scope: { kind: 'archive' } } },
      {
        type: 'started',
        readOnlyReason: 'read-only disk',
        folders: [],
        counts,
        summaries: [row('a', 1)],
        selectedNoteId: 'a',
      },
    ]);
    expect(s.status).toBe('ready');
    expect(s.readOnlyReason).toBe('read-only disk');
    expect(s.selectedNoteId).toBe('a');
    expect(s.listedFor).toBe(
      listIdentity({ scope: { kind: 'archive' }, search: '', searchScope: 'current' }),
    );
    expect(run([{ type: 'failed', initError: 'gone' }], s)).toMatchObject({
      status: 'error',
      initError: 'gone',
      readOnlyReason: null,
    });
  });

  it('names each answer by the scope and search it was listed for, not the sort', () => {
    const listed = (actions: LibraryWindowAction[]) =>
      run([...actions, { type: 'listed', summaries: [] }]).listedFor;
    const plain = listed([]);
    expect(
      listed([{ type: 'queryChanged', changes: { sort: { key: 'title', direction: 'asc' } } }]),
    ).toBe(plain);
    expect(listed([{ type: 'queryChanged', changes: { searchScope: 'all' } }])).toBe(plain);
    expect(listed([{ type: 'queryChanged', changes: { search: 'x' } }])).not.toBe(plain);
    expect(
      listed([{ type: 'queryChanged', changes: { search: 'x', searchScope: 'all' } }]),
    ).not.toBe(listed([{ type: 'queryChanged', changes: { search: 'x' } }]));
  });

  it('places a saved row by the current sort, and drops it when the save says it is not listed', () => {
    const shown = run([
      { type: 'queryChanged', changes: { sort: { key: 'updatedAt', direction: 'desc' } } },
      { type: 'listed', summaries: [row('c', 30), row('b', 20), row('a', 10)] },
    ]);
    const moved = run([{ type: 'rowPlaced', noteId: 'a', row: row('a', 40) }], shown);
    expect(moved.summaries.map((r) => r.id)).toEqual(['a', 'c', 'b']);
    const dropped = run([{ type: 'rowPlaced', noteId: 'b', row: null }], shown);
    expect(dropped.summaries.map((r) => r.id)).toEqual(['c', 'a']);
    const added = run([{ type: 'rowPlaced', noteId: 'd', row: row('d', 25) }], shown);
    expect(added.summaries.map((r) => r.id)).toEqual(['c', 'd', 'b', 'a']);
    // A note read back and listed again by the query the state shows.
    const searched = run(
      [
        { type: 'queryChanged', changes: { search: 'zeta' } },
        { type: 'noteRelisted', noteId: 'c', note: { ...testNote('c', 'Alpha'), plainText: '' } },
      ],
      shown,
    );
    expect(searched.summaries.map((r) => r.id)).toEqual(['b', 'a']);
    expect(currentQuery(searched)).toEqual({
      scope: { kind: 'all' },
      searchScope: 'current',
      sort: { key: 'updatedAt', direction: 'desc' },
      search: 'zeta',
    });
  });

  it('opens the ancestors of a revealed folder from the tree it holds', () => {
    const folders = [
      testFolder('f1', 'Work'),
      testFolder('f2', 'Plans', 'f1'),
      testFolder('f3', 'Q1', 'f2'),
    ];
    const s = run([
      { type: 'structureRead', folders, counts },
      { type: 'sidebarSectionToggled', section: 'folders' },
      { type: 'folderRevealed', folderId: 'f3' },
    ]);
    expect([...s.expandedFolderIds].sort()).toEqual(['f1', 'f2']);
    expect(s.sidebarFoldersCollapsed).toBe(false);
    const toggled = run([{ type: 'folderToggled', folderId: 'f1' }], s);
    expect([...toggled.expandedFolderIds]).toEqual(['f2']);
    // The set is new: a render sees the change.
    expect(toggled.expandedFolderIds).not.toBe(s.expandedFolderIds);
    expect(
      [...run([{ type: 'folderExpanded', folderId: 'f1' }], toggled).expandedFolderIds].sort(),
    ).toEqual(['f1', 'f2']);
  });

  it('answers the same state when nothing changed, so nothing renders', () => {
    const s = initialLibraryWindowState();
    const same: LibraryWindowAction[] = [
      { type: 'titleFocusAsked', token: 0 },
      { type: 'note', action: { type: 'saveStatus', status: 'idle', error: null } },
      { type: 'note', action: { type: 'edited', noteId: 'a', title: 'A' } },
      { type: 'note', action: { type: 'moved', noteId: 'a', folderId: 'f' } },
    ];
    for (const action of same) expect(applyLibraryWindow(s, action), action.type).toBe(s);
  });

  it('keeps the open note of the window in step through the note actions', () => {
    const note = testNote('a', 'Alpha');
    const shown = run([
      {
        type: 'note',
        action: { type: 'shown', note, saveStatus: 'saved', saveError: null },
      },
    ]);
    expect(shown).toMatchObject({ currentNote: note, saveStatus: 'saved' });
    const edited = run(
      [{ type: 'note', action: { type: 'edited', noteId: 'a', title: 'Al' } }],
      shown,
    );
    expect(edited.currentNote?.title).toBe('Al');
    expect(edited.saveStatus).toBe('editing');
    // Typing on reports "editing" again: the same state.
    expect(
      run([{ type: 'note', action: { type: 'edited', noteId: 'a', title: 'Al' } }], edited),
    ).toBe(edited);
    const remounted = run([{ type: 'note', action: { type: 'remounted' } }], edited);
    expect(remounted.editorVersion).toBe(edited.editorVersion + 1);
    const cleared = run(
      [{ type: 'note', action: { type: 'cleared', resetStatus: false } }],
      edited,
    );
    expect([cleared.currentNote, cleared.saveStatus]).toEqual([null, 'editing']);
  });
});

describe('applyOpenNote', () => {
  const note = testNote('a', 'Alpha');
  const other = testNote('b', 'Beta');
  const incoming = () => ({}) as unknown as IncomingVersion;

  it('takes an offer only for the note shown, and settles only the offer pending', () => {
    const s = applyOpenNote(initialOpenNote(), {
      type: 'shown',
      note,
      saveStatus: 'idle',
      saveError: null,
    });
    const offer = incoming();
    expect(applyOpenNote(s, { type: 'offered', noteId: 'b', incoming: offer })).toBe(s);
    const offered = applyOpenNote(s, { type: 'offered', noteId: 'a', incoming: offer });
    expect(offered.incoming).toBe(offer);
    expect(applyOpenNote(offered, { type: 'settled', incoming: incoming() })).toBe(offered);
    expect(applyOpenNote(offered, { type: 'settled', incoming: offer }).incoming).toBeNull();
    // A version taken in for another note than the one shown changes nothing.
    expect(
      applyOpenNote(offered, {
        type: 'takenIn',
        note: other,
        saveStatus: 'saved',
        saveError: null,
      }),
    ).toBe(offered);
    const error = new Error('disk full');
    const failed = applyOpenNote(offered, { type: 'saveStatus', status: 'failed', error });
    expect([failed.saveStatus, failed.saveError]).toEqual(['failed', error]);
    const reset = applyOpenNote(failed, { type: 'cleared', resetStatus: true });
    expect(reset).toEqual({ ...initialOpenNote(), editorVersion: failed.editorVersion });
  });
});
