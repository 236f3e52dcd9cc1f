import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useLatestRef } from '../features/shared/useLatestRef';
import type { CommandPaletteActions, PaletteMode } from '../features/ui/commandPaletteLogic';
import type { Id, NoteScope, NoteSummary } from '../storage';
import type { LibraryWindowActions } from './useLibraryWindow';

/** The command palette of a library window: opening, its notes, and where its rows lead. */
export function usePalette(
  actions: LibraryWindowActions,
  ready: boolean,
  run: (operation: Promise<unknown>) => void,
) {
  const [open, setOpen] = useState(false);
  const [mode, setMode] = useState<PaletteMode>('general');
  const [notes, setNotes] = useState<NoteSummary[] | null>(null);
  const [notesLoading, setNotesLoading] = useState(false);

  // Opening marks the notes as loading; the load itself starts once the window is ready.
  const openRef = useRef(false);
  const openPalette = useCallback((next: PaletteMode) => {
    setMode(next);
    if (!openRef.current) setNotesLoading(true);
    openRef.current = true;
    setOpen(true);
  }, []);
  const closePalette = useCallback(() => {
    openRef.current = false;
    setOpen(false);
  }, []);

  // The palette's notes, read again at every opening; a load that outlives its opening is dropped.
  useEffect(() => {
    if (!open || !ready) return undefined;
    let current = true;
    // Its failure is reported by the second handler below.
    void actions
      .listNotesForPalette()
      .then(
        (listed) => {
          if (current) setNotes(listed);
        },
        (error: unknown) => {
          if (current) actions.reportError(error);
        },
      )
      .finally(() => {
        if (current) setNotesLoading(false);
      });
    return () => {
      current = false;
    };
  }, [actions, open, ready]);

  const notesRef = useLatestRef(notes);
  const navigation = useMemo<CommandPaletteActions>(
    () => ({
      onGoToScope: (scope: NoteScope) => run(actions.selectScope(scope)),
      onGoToFolder: (folderId: Id) => {
        actions.revealFolderInSidebar(folderId);
        run(actions.selectScope({ kind: 'folder', folderId }));
      },
      onGoToNote: (noteId: Id) => {
        const note = notesRef.current?.find((n) => n.id === noteId);
        if (!note) return run(actions.selectNote(noteId));
        actions.revealFolderInSidebar(note.folderId);
        run(
          (async () => {
            await actions.selectScope({ kind: 'folder', folderId: note.folderId });
            await actions.selectNote(noteId);
          })(),
        );
      },
    }),
    [actions, notesRef, run],
  );

  return { open, mode, notes, notesLoading, openPalette, closePalette, navigation };
}
