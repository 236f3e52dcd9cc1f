export { Editor, type EditorProps } from './Editor';
export {
  AttachmentProvider,
  useAttachmentResolver,
  type AttachmentResolver,
} from './AttachmentContext';
export { EditorToolbar, type EditorToolbarProps } from './EditorToolbar';
export { ImageAttachment } from './ImageAttachment';
export {
  EDITOR_FORMAT_COMMANDS,
  dispatchEditorFormatCommand,
  subscribeEditorFormatCommands,
  type EditorFormatCommand,
} from './formatCommands';
export type { IncomingOutcome, IncomingVersion, NoteVersion, SaveStatus } from './types';
export type { AddImage } from './insertDroppedImages';
