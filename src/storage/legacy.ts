import { CONTENT_VERSION, derivePlainText } from '../domain/editorSchema';
import { htmlToDoc } from '../domain/htmlToDoc';
import type { Folder, Note } from '../domain/types';
import { PORTABLE_SCHEMA_VERSION, type PortableLibrary } from './repository';

/** The prototype's view ids; they never become folders. */
export const OMITTED_FOLDER_IDS: ReadonlySet<string> = new Set(['all', 'inbox', 'archive']);

/** A folder id no converted folder has, so the importing store files the note into its Inbox. */
export const LEGACY_INBOX_FOLDER_ID = '__legacy_inbox__';

export interface LegacyFolder {
  id: string;
  name: string;
  parent: string | null;
  open?: boolean;
}

export interface LegacyNote {
  id: string;
  folder: string;
  title: string;
  date: number;
  body: string;
}

export interface LegacyState {
  folders?: LegacyFolder[];
  notes?: LegacyNote[];
  selectedFolder?: string;
  selectedNote?: string;
}

export interface LegacyMigrationResult {
  library: PortableLibrary;
  warnings: string[];
}

function asRecord(value: unknown): Record<string, unknown> | null {
  return value !== null && typeof value === 'object' && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : null;
}

/**
 * Converts the prototype's saved state into a portable library. Odd entries
 * are skipped or repaired, each with a warning; only unreadable input throws.
 */
export function migrateLegacyState(raw: string, now: number): LegacyMigrationResult {
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    throw new Error('Legacy data is not valid JSON');
  }
  if (parsed === null || typeof parsed !== 'object')
    throw new Error('Legacy data is not an object');
  const state = parsed as Record<string, unknown>;
  const rawFolders: unknown[] = Array.isArray(state.folders) ? state.folders : [];
  const rawNotes: unknown[] = Array.isArray(state.notes) ? state.notes : [];
  const warnings: string[] = [];

  const kept: Array<Record<string, unknown> & { id: string }> = [];
  for (const entry of rawFolders) {
    const folder = asRecord(entry);
    if (!folder) {
      if (entry !== null && entry !== undefined)
        warnings.push('Skipped a legacy folder that is not an object');
      continue;
    }
    if (typeof folder.id !== 'string') {
      warnings.push('Skipped a legacy folder without an id');
      continue;
    }
    if (OMITTED_FOLDER_IDS.has(folder.id)) continue;
    kept.push(folder as Record<string, unknown> & { id: string });
  }
  const keptIds = new Set(kept.map((f) => f.id));

  const folders: Folder[] = kept.map((f, index) => {
    const shownName = typeof f.name === 'string' ? f.name : '';
    if (f.name !== undefined && f.name !== null && typeof f.name !== 'string') {
      warnings.push(`Folder "${f.id}" had a name that is not text; named "Untitled folder"`);
    }
    let parent: string | null = null;
    if (f.parent !== undefined && f.parent !== null) {
      if (
        typeof f.parent === 'string' &&
        !OMITTED_FOLDER_IDS.has(f.parent) &&
        keptIds.has(f.parent)
      ) {
        parent = f.parent;
      } else {
        warnings.push(
          `Folder "${shownName}" had parent "${String(f.parent)}"; imported at top level`,
        );
      }
    }
    return {
      id: f.id,
      parentId: parent,
      name: shownName === '' ? 'Untitled folder' : shownName,
      siblingOrder: index,
      createdAt: now,
      updatedAt: now,
      protectedRole: null,
    };
  });

  const taken = new Set<string>();
  const notes: Note[] = [];
  for (const entry of rawNotes) {
    const note = asRecord(entry);
    if (!note || typeof note.id !== 'string') {
      warnings.push('Skipped a legacy note without an id');
      continue;
    }
    if (taken.has(note.id)) {
      warnings.push(`Skipped duplicate legacy note id "${note.id}"`);
      continue;
    }
    taken.add(note.id);
    const title = typeof note.title === 'string' ? note.title : '';
    const label = title === '' ? note.id : title;
    if (note.title !== undefined && note.title !== null && typeof note.title !== 'string') {
      warnings.push(`Note "${label}" had a title that is not text; imported untitled`);
    }
    let body = '';
    if (typeof note.body === 'string') body = note.body;
    else if (note.body !== undefined && note.body !== null) {
      warnings.push(`Note "${label}" had a body that is not text; imported empty`);
    }
    const converted = htmlToDoc(body);
    for (const w of converted.warnings) warnings.push(`Note "${label}": ${w}`);

    const folder = typeof note.folder === 'string' ? note.folder : undefined;
    const archived = folder === 'archive';
    const toInbox = folder === undefined || OMITTED_FOLDER_IDS.has(folder) || !keptIds.has(folder);
    if (toInbox && !(folder !== undefined && OMITTED_FOLDER_IDS.has(folder))) {
      warnings.push(
        `Note "${label}" referenced unknown folder "${String(note.folder)}"; moved to Inbox`,
      );
    }
    const time =
      typeof note.date === 'number' && Number.isFinite(note.date) ? Math.trunc(note.date) : now;
    notes.push({
      id: note.id,
      folderId: toInbox ? LEGACY_INBOX_FOLDER_ID : folder!,
      title,
      content: converted.doc,
      contentVersion: CONTENT_VERSION,
      plainText: derivePlainText(converted.doc),
      createdAt: time,
      updatedAt: time,
      revision: 1,
      archivedAt: archived ? time : null,
      trashedAt: null,
    });
  }

  return {
    library: {
      schemaVersion: PORTABLE_SCHEMA_VERSION,
      contentVersion: CONTENT_VERSION,
      exportedAt: now,
      app: { name: 'Vexalune', version: 'legacy-migration' },
      folders,
      notes,
      attachments: [],
      noteAttachments: [],
    },
    warnings,
  };
}
