import type { Attachment, Folder, Note, NoteAttachmentLink } from './types';

/** The whole library at once. */
export interface LibrarySnapshot {
  folders: Folder[];
  notes: Note[];
  attachments: Attachment[];
  noteAttachments: NoteAttachmentLink[];
}
