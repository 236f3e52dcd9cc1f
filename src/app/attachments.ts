import type { Id, NotesRepository } from '../storage';

export interface ImageInput {
  originalName: string;
  mediaType: string;
  bytes: Uint8Array;
}

/** Stores an image and links it to the note; answers the new attachment's id. */
export async function addLinkedImage(
  repo: NotesRepository,
  noteId: Id,
  input: ImageInput,
): Promise<Id> {
  const attachment = await repo.addAttachment(input);
  await repo.linkAttachment(noteId, attachment.id);
  return attachment.id;
}

/** An object URL over a copy of the attachment's bytes, owned by the caller; null without bytes. */
export async function attachmentObjectUrl(
  repo: NotesRepository,
  attachmentId: Id,
): Promise<string | null> {
  const bytes = await repo.getAttachmentBytes(attachmentId);
  if (!bytes) return null;
  return URL.createObjectURL(new Blob([bytes.slice()]));
}
