import { useMemo } from 'react';
import { emptyDocument } from '../storage';
import type {
  Folder,
  Id,
  ImportReport,
  LibraryExport,
  NoteScope,
  NoteSummary,
  PortableLibrary,
} from '../storage';
import type { NoticeOps } from './notices';
import { targetFolderForNewNote } from './noteSelection';
import type { useLibraryList } from './useLibraryList';
import type { useOpenNote } from './useOpenNote';

/** The steps of a library window that its writes end with. */
export interface WindowSteps {
  reloadStructure(): Promise<void>;
  refreshList(preserveSelection: boolean): Promise<void>;
  listCurrent(): Promise<NoteSummary[] | null>;
  loadNoteIntoEditor(noteId: Id | null, focusTitle?: boolean): Promise<void>;
  selectScope(scope: NoteScope): Promise<void>;
}

interface LibraryChangeDeps {
  listing: ReturnType<typeof useLibraryList>;
  opened: ReturnType<typeof useOpenNote>['ops'];
  notices: NoticeOps;
  expandFolder(id: Id): void;
  steps: WindowSteps;
}

/** The library window's writes: notes and folders created, moved, archived, imported. */
export function useLibraryChanges(
  listing: LibraryChangeDeps['listing'],
  opened: LibraryChangeDeps['opened'],
  notices: LibraryChangeDeps['notices'],
  expandFolder: (id: Id) => void,
  steps: WindowSteps,
) {
  return useMemo(
    () => libraryChanges({ listing, opened, notices, expandFolder, steps }),
    [listing, opened, notices, expandFolder, steps],
  );
}

function libraryChanges(deps: LibraryChangeDeps) {
  const { listing, opened, notices, steps } = deps;
  const { repo, scheduler } = opened;
  const { reloadStructure, refreshList, loadNoteIntoEditor } = steps;
  const { reportError } = notices;

  const saveDraftFirst = async (noteId: Id) => {
    const saves = scheduler();
    if (saves?.isDirty(noteId)) await saves.flush(noteId);
  };

  const changeAndRelist = async (noteId: Id, write: () => Promise<void>, preserve: boolean) => {
    await saveDraftFirst(noteId);
    await write();
    await reloadStructure();
    await refreshList(preserve);
  };

  // An import, then the window shown afresh with its warnings in the banner;
  // a failure goes to the caller's own report, and with `banner` to the
  // banner too. A cancelled choice (null) changes nothing.
  const imported = async <R extends ImportReport | null>(
    run: () => Promise<R>,
    banner: boolean,
  ): Promise<R> => {
    try {
      await scheduler()?.flushAll();
      const report = await run();
      if (report === null) return report;
      await reloadStructure();
      await refreshList(false);
      const warnings = report.warnings;
      notices.show(
        warnings.length > 0
          ? {
              kind: 'warn',
              message: `Imported ${report.importedNotes} notes with ${warnings.length} warning(s): ${warnings[0]}`,
            }
          : null,
      );
      return report;
    } catch (error) {
      if (banner) reportError(error);
      throw error;
    }
  };

  return {
    async createNote() {
      const shown = listing.query().scope;
      const target = targetFolderForNewNote(shown, listing.folders());
      if (!target) return;
      const note = await repo().createNote({
        folderId: target.id,
        title: '',
        content: emptyDocument(),
      });
      const scope: NoteScope =
        listing.query().scope.kind === 'folder'
          ? listing.query().scope
          : { kind: 'folder', folderId: target.id };
      listing.setQuery({ scope, search: '' });
      await reloadStructure();
      const summaries = await steps.listCurrent();
      if (summaries) listing.setSummaries(summaries);
      await loadNoteIntoEditor(note.id, true);
    },
    async createFolder(name: string, parentId: Id | null): Promise<Folder> {
      const folder = await repo().createFolder({ name, parentId });
      await reloadStructure();
      if (parentId) deps.expandFolder(parentId);
      return folder;
    },
    async renameFolder(id: Id, name: string) {
      await repo().renameFolder(id, name);
      await reloadStructure();
    },
    async moveFolder(folderId: Id, parentId: Id | null, index: number) {
      try {
        await repo().moveFolder(folderId, parentId, index);
        await reloadStructure();
      } catch (error) {
        reportError(error);
      }
    },
    async deleteFolder(id: Id) {
      try {
        await repo().deleteFolder(id);
        await reloadStructure();
        const scope = listing.query().scope;
        if (scope.kind === 'folder' && scope.folderId === id)
          await steps.selectScope({ kind: 'all' });
      } catch (error) {
        reportError(error);
      }
    },
    moveNote(noteId: Id, folderId: Id) {
      return changeAndRelist(
        noteId,
        async () => {
          await repo().moveNote(noteId, folderId);
          // The open note's folder line reads its folder id, which the editor keeps from its load.
          opened.moveTo(noteId, folderId);
        },
        true,
      );
    },
    setArchived(noteId: Id, archived: boolean) {
      return changeAndRelist(noteId, () => repo().setArchived(noteId, archived), false);
    },
    setTrashed(noteId: Id, trashed: boolean) {
      return changeAndRelist(noteId, () => repo().setTrashed(noteId, trashed), false);
    },
    async duplicateNote(noteId: Id) {
      await saveDraftFirst(noteId);
      const copy = await repo().duplicateNote(noteId);
      await reloadStructure();
      await refreshList(true);
      listing.setQuery({ selectedNoteId: copy.id });
      await loadNoteIntoEditor(copy.id);
    },
    importLibrary(library: PortableLibrary): Promise<ImportReport> {
      return imported(() => repo().importLibrary(library), true);
    },
    importsLibraryFiles(): boolean {
      return typeof repo().importLibraryFile === 'function';
    },
    importLibraryFile(): Promise<ImportReport | null> {
      // Reading the file and importing it are one call: its failure, like
      // that of a file read, is the flow's alert alone.
      return imported(async () => (await repo().importLibraryFile?.()) ?? null, false);
    },
    async exportLibrary(): Promise<LibraryExport> {
      await scheduler()?.flushAll();
      return repo().exportLibrary();
    },
  };
}
