import { useCallback, useEffect, useMemo } from 'react';
import { useNativeCloseCoordinator } from './app/useNativeCloseCoordinator';
import { useNoteWindow } from './app/useNoteWindow';
import { ClosingOverlay, ReadOnlyNotice, WindowBanner } from './app/WindowNotices';
import { AttachmentProvider, Editor } from './features/editor';
import type { Id } from './storage';

/** Marked on the page's performance timeline once the note's editor is shown. */
export const NOTE_EDITOR_READY_MARK = 'vexalune:note-editor-ready';

/** The root of a note window: one note in the editor, nothing else. */
export function NoteWindowApp({ noteId }: { noteId: Id }) {
  const { state, actions } = useNoteWindow(noteId);
  const closing = useNativeCloseCoordinator(actions.flushAll, actions.reportError);
  const attachmentResolver = useMemo(
    () => ({ resolveUrl: actions.resolveAttachmentUrl }),
    [actions],
  );
  const ready = state.status === 'ready' && state.note !== null;
  useEffect(() => {
    if (ready && performance.getEntriesByName(NOTE_EDITOR_READY_MARK).length === 0)
      performance.mark(NOTE_EDITOR_READY_MARK);
  }, [ready]);
  // Their failures show in the save status already.
  const quietly = useCallback((operation: Promise<unknown>) => {
    operation.catch(() => undefined);
  }, []);

  if (state.status === 'loading') return <div className="app-loading">Loading note…</div>;
  const note = state.note;
  if (state.status === 'error' || !note) {
    return (
      <div className="app-error">
        <div>Could not open this note.</div>
        <pre>{state.initError || 'Unknown error'}</pre>
      </div>
    );
  }

  return (
    <AttachmentProvider value={attachmentResolver}>
      <div className={`app note-window-app${state.readOnlyReason === null ? '' : ' read-only'}`}>
        <ReadOnlyNotice reason={state.readOnlyReason} />
        <ClosingOverlay closing={closing} />
        <Editor
          key={`${note.id}:${state.editorVersion}`}
          note={note}
          folderName={state.folderName}
          saveStatus={state.saveStatus}
          saveError={state.saveError}
          focusTitleToken={0}
          incoming={state.incoming}
          readOnly={state.readOnlyReason !== null}
          standalone
          onEdit={actions.onEdit}
          onRetry={() => quietly(actions.retrySave())}
          onReload={() => quietly(actions.reloadNote())}
          onAddImage={actions.addImage}
          onOpenMenu={() => undefined}
        />
        <WindowBanner banner={state.banner} onDismiss={actions.dismissBanner} />
      </div>
    </AttachmentProvider>
  );
}
