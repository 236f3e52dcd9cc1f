import type { ComponentType, ReactNode } from 'react';
import type { EditorDocument, Id, Note } from '../storage';
import type { SaveStatus } from './saveScheduler';

export interface EditorProps {
  note: Note;
  folderName: string;
  saveStatus: SaveStatus;
  saveError: Error | null;
  focusTitleToken: number;
  onEdit: (title: string, content: EditorDocument) => void;
  onRetry: () => void;
  onReload: () => void;
  onAddImage: (input: { originalName: string; mediaType: string; bytes: Uint8Array }) => Promise<Id | null>;
  onOpenMenu: (x: number, y: number) => void;
  noteListToggle?: ReactNode;
  standalone?: boolean;
}

interface AttachmentProviderProps {
  value?: { resolveUrl: (attachmentId: Id) => Promise<string | null> };
  resolveUrl?: (attachmentId: Id) => Promise<string | null>;
  children: ReactNode;
}

const editorModules = import.meta.glob<{ Editor?: ComponentType<EditorProps> }>('../features/editor/Editor.tsx', {
  eager: true,
});
const attachmentModules = import.meta.glob<{ AttachmentProvider?: ComponentType<AttachmentProviderProps> }>(
  '../features/editor/AttachmentContext.tsx',
  { eager: true },
);

/** The note editor, once its module is part of the build. */
export const Editor: ComponentType<EditorProps> | undefined = Object.values(editorModules)[0]?.Editor;

const Provider = Object.values(attachmentModules)[0]?.AttachmentProvider;

/** Gives the editor's image views the window's attachment resolver. */
export function EditorAttachments(props: {
  resolveUrl: (attachmentId: Id) => Promise<string | null>;
  children: ReactNode;
}) {
  if (!Provider) return <>{props.children}</>;
  return (
    <Provider value={{ resolveUrl: props.resolveUrl }} resolveUrl={props.resolveUrl}>
      {props.children}
    </Provider>
  );
}
