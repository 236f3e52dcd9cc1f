import { KeyboardShortcutsDialog } from '../features/dialogs/KeyboardShortcutsDialog';
import { MoveDialog } from '../features/dialogs/MoveDialog';
import { PromptDialog } from '../features/dialogs/PromptDialog';
import { SettingsDialog } from '../features/dialogs/SettingsDialog';
import type { Folder, Id, TextSize, ThemeMode } from '../storage';
import type { LibraryWindowActions } from './useLibraryWindow';

export type DialogState =
  | { kind: 'new-folder'; parentId: Id | null }
  | { kind: 'rename-folder'; id: Id; name: string }
  | { kind: 'move-folder'; id: Id }
  | { kind: 'move-note'; id: Id }
  | { kind: 'settings' }
  | { kind: 'shortcuts' }
  | null;

export interface WindowDialogsProps {
  dialog: DialogState;
  folders: Folder[];
  appearance: { theme: ThemeMode; textSize: TextSize };
  actions: LibraryWindowActions;
  run(operation: Promise<unknown>): void;
  /** The settings dialog's library buttons. */
  onExportLibrary(): void;
  onImportLibrary(): void;
  onImportLegacy(): void;
  /** Whether the library can take an import now. */
  canImport: boolean;
  onClose(): void;
}

/** The one dialog a library window shows at a time. */
export function WindowDialogs(props: WindowDialogsProps) {
  const { dialog, actions, run, onClose } = props;
  if (!dialog) return null;
  switch (dialog.kind) {
    case 'new-folder':
      return (
        <PromptDialog
          title="New folder"
          label={dialog.parentId ? 'Subfolder name' : 'Folder name'}
          confirmLabel="Create"
          onCancel={onClose}
          onConfirm={(name) => {
            onClose();
            run(actions.createFolder(name, dialog.parentId));
          }}
        />
      );
    case 'rename-folder':
      return (
        <PromptDialog
          title="Rename folder"
          label="Folder name"
          initialValue={dialog.name}
          onCancel={onClose}
          onConfirm={(name) => {
            onClose();
            run(actions.renameFolder(dialog.id, name));
          }}
        />
      );
    case 'move-folder':
      return (
        <MoveDialog
          title="Move folder to…"
          folders={props.folders}
          excludeFolderId={dialog.id}
          allowRoot
          onCancel={onClose}
          onConfirm={(parentId) => {
            onClose();
            run(actions.moveFolder(dialog.id, parentId, 0));
          }}
        />
      );
    case 'move-note':
      return (
        <MoveDialog
          title="Move note to…"
          folders={props.folders}
          onCancel={onClose}
          onConfirm={(folderId) => {
            onClose();
            if (folderId) run(actions.moveNote(dialog.id, folderId));
          }}
        />
      );
    case 'settings':
      return (
        <SettingsDialog
          initial={props.appearance}
          onCancel={onClose}
          onConfirm={(values) => {
            onClose();
            actions.setAppearance(values);
          }}
          onExportLibrary={props.onExportLibrary}
          onImportLibrary={props.onImportLibrary}
          onImportLegacy={props.onImportLegacy}
          canImport={props.canImport}
        />
      );
    case 'shortcuts':
      return <KeyboardShortcutsDialog onClose={onClose} />;
  }
}
