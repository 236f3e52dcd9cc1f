import { systemClock } from '../domain/clock';
import { uuidIdSource } from '../domain/ids';
import { APP_VERSION } from '../platform/appVersion';
import { isNativeRuntime } from '../platform/runtime';
import { BrowserRepository } from './browser/indexeddb';
import { NativeRepository } from './native/nativeRepository';
import type { NotesRepository } from './repository';

/**
 * The library for this page: the native store inside the shell, else the
 * in-browser store. Inside the shell a failing native store is reported as
 * such; the in-browser store never stands in for it.
 */
export function createRepository(appVersion = APP_VERSION): NotesRepository {
  if (isNativeRuntime()) return new NativeRepository();
  return new BrowserRepository(uuidIdSource, systemClock, appVersion);
}

export * from './repository';
export * from '../domain/errors';
export * from '../domain/limits';
export type {
  Attachment,
  EditorDocument,
  EditorNode,
  Folder,
  Id,
  Note,
  NoteQuery,
  NoteScope,
  NoteSort,
  NoteSummary,
  SaveNoteInput,
  SaveReceipt,
  SearchScope,
  TextSize,
  ThemeMode,
  Timestamp,
  UiPreferences,
} from '../domain/types';
export { migrateLegacyState } from './legacy';
export {
  ancestorIds,
  childrenOf,
  descendantIds,
  findFolder,
  folderPath,
  INBOX_ROLE,
  isSelfOrDescendant,
} from '../domain/folders';
export { docToHtml, noteToHtmlDocument } from '../domain/docToHtml';
export { placeOneRow, relistOneNote, scopesEqual } from '../domain/query';
export { HeldLists } from './heldLists';
export { derivePlainText, emptyDocument } from '../domain/editorSchema';
