import { validateDocument } from '../domain/editorSchema';
import type { Id } from '../domain/types';
import { decodedBase64Length } from '../domain/base64';
import { ValidationError } from '../domain/errors';
import { formatMiB, MAX_ATTACHMENT_BYTES, MAX_TOTAL_IMPORT_BYTES } from '../domain/limits';
import { PORTABLE_SCHEMA_VERSION } from './repository';

export interface CheckedFolder {
  id: Id;
  parentId?: Id | null;
  name: string;
  siblingOrder: number;
  createdAt?: number;
  updatedAt?: number;
}

export interface CheckedNote {
  id: Id;
  folderId: Id;
  title: string;
  content: unknown;
  createdAt?: number;
  updatedAt?: number;
  revision?: number;
  archivedAt?: number | null;
  trashedAt?: number | null;
}

export interface CheckedAttachment {
  id: Id;
  originalName: string;
  mediaType: string;
  byteLength?: number;
  createdAt?: number;
  checksum?: string | null;
  dataBase64?: string;
}

export interface CheckedLibrary {
  folders: CheckedFolder[];
  notes: CheckedNote[];
  attachments: CheckedAttachment[];
  noteAttachments: Array<{ noteId: Id; attachmentId: Id }>;
  warnings: string[];
}

type FieldKind = 'string' | 'integer' | 'string-or-null' | 'integer-or-null';

const WHAT: Record<FieldKind, string> = {
  string: 'a string',
  integer: 'an integer',
  'string-or-null': 'a string or null',
  'integer-or-null': 'an integer or null',
};

function fits(value: unknown, kind: FieldKind): boolean {
  if (value === null) return kind === 'string-or-null' || kind === 'integer-or-null';
  if (kind === 'string' || kind === 'string-or-null') return typeof value === 'string';
  return typeof value === 'number' && Number.isSafeInteger(value);
}

/** Field name, kind, and whether it must be present. */
type Shape = Array<[string, FieldKind, boolean]>;

const FOLDER_SHAPE: Shape = [
  ['id', 'string', true],
  ['parentId', 'string-or-null', false],
  ['name', 'string', true],
  ['siblingOrder', 'integer', true],
  ['createdAt', 'integer', false],
  ['updatedAt', 'integer', false],
  ['protectedRole', 'string-or-null', false],
];

const NOTE_SHAPE: Shape = [
  ['id', 'string', true],
  ['folderId', 'string', true],
  ['title', 'string', true],
  ['contentVersion', 'integer', false],
  ['plainText', 'string', false],
  ['createdAt', 'integer', false],
  ['updatedAt', 'integer', false],
  ['revision', 'integer', false],
  ['archivedAt', 'integer-or-null', false],
  ['trashedAt', 'integer-or-null', false],
];

const ATTACHMENT_SHAPE: Shape = [
  ['id', 'string', true],
  ['originalName', 'string', true],
  ['mediaType', 'string', true],
  ['byteLength', 'integer', false],
  ['createdAt', 'integer', false],
  ['checksum', 'string-or-null', false],
  ['dataBase64', 'string', false],
];

const LINK_SHAPE: Shape = [
  ['noteId', 'string', true],
  ['attachmentId', 'string', true],
];

function checkRecords<T>(list: unknown[], kind: string, shape: Shape): T[] {
  list.forEach((entry, index) => {
    const where = `Import has an invalid ${kind} at position ${index + 1}`;
    if (entry === null || typeof entry !== 'object' || Array.isArray(entry)) {
      throw new ValidationError(`${where}: not an object`);
    }
    const record = entry as Record<string, unknown>;
    for (const [field, fieldKind, required] of shape) {
      const present =
        Object.prototype.hasOwnProperty.call(record, field) && record[field] !== undefined;
      if (!present) {
        if (required) throw new ValidationError(`${where}: "${field}" is missing`);
        continue;
      }
      if (!fits(record[field], fieldKind)) {
        throw new ValidationError(`${where}: "${field}" must be ${WHAT[fieldKind]}`);
      }
    }
  });
  return list as T[];
}

function refuseDuplicates(list: Array<{ id: Id }>, kind: string): void {
  const seen = new Set<Id>();
  for (const { id } of list) {
    if (seen.has(id))
      throw new ValidationError(`Import contains the ${kind} id "${id}" more than once`);
    seen.add(id);
  }
}

function detectImportCycles(folders: CheckedFolder[]): void {
  const byId = new Map<Id, CheckedFolder>(folders.map((f) => [f.id, f]));
  for (const start of folders) {
    const passed = new Set<Id>();
    let current: CheckedFolder | undefined = start;
    for (let step = 0; current && step <= folders.length; step++) {
      if (passed.has(current.id))
        throw new ValidationError(`Import contains a folder cycle at "${start.name}"`);
      passed.add(current.id);
      current = current.parentId != null ? byId.get(current.parentId) : undefined;
    }
  }
}

/**
 * Checks a portable library as a whole, before any of it is imported: the
 * version, the field types, duplicate ids, folder cycles, attachment sizes
 * (stated and decoded) and every note's document.
 */
export function checkPortableLibrary(input: unknown): CheckedLibrary {
  if (input === null || typeof input !== 'object' || Array.isArray(input)) {
    throw new ValidationError('Import is not a library object');
  }
  const library = input as Record<string, unknown>;
  if (library.schemaVersion !== PORTABLE_SCHEMA_VERSION) {
    throw new ValidationError(
      `Unsupported export schema version ${String(library.schemaVersion)}; expected ${PORTABLE_SCHEMA_VERSION}`,
    );
  }
  if (!Array.isArray(library.folders) || !Array.isArray(library.notes)) {
    throw new ValidationError('Export is missing folders or notes arrays');
  }
  const listOrEmpty = (value: unknown, name: string): unknown[] => {
    if (value === undefined || value === null) return [];
    if (!Array.isArray(value))
      throw new ValidationError(`Export has a "${name}" value that is not an array`);
    return value;
  };

  const folders = checkRecords<CheckedFolder>(library.folders, 'folder', FOLDER_SHAPE);
  const notes = checkRecords<CheckedNote>(library.notes, 'note', NOTE_SHAPE);
  const attachments = checkRecords<CheckedAttachment>(
    listOrEmpty(library.attachments, 'attachments'),
    'attachment',
    ATTACHMENT_SHAPE,
  );
  const noteAttachments = checkRecords<{ noteId: Id; attachmentId: Id }>(
    listOrEmpty(library.noteAttachments, 'noteAttachments'),
    'attachment link',
    LINK_SHAPE,
  );
  refuseDuplicates(folders, 'folder');
  refuseDuplicates(notes, 'note');
  refuseDuplicates(attachments, 'attachment');

  const warnings: string[] = [];
  const folderIds = new Set(folders.map((f) => f.id));
  for (const f of folders) {
    if (f.parentId !== null && !(f.parentId !== undefined && folderIds.has(f.parentId))) {
      warnings.push(`Folder "${f.name}" had a missing parent; imported at top level`);
    }
  }

  detectImportCycles(folders);

  let stated = 0;
  let decoded = 0;
  const sizes: number[] = [];
  for (const a of attachments) {
    // Text that does not decode is left to the decoding step, which fails the import.
    const size = decodedBase64Length(a.dataBase64 ?? '') ?? 0;
    sizes.push(size);
    stated += a.byteLength ?? 0;
    decoded += size;
  }
  if (stated > MAX_TOTAL_IMPORT_BYTES || decoded > MAX_TOTAL_IMPORT_BYTES) {
    throw new ValidationError(
      `Import exceeds the ${formatMiB(MAX_TOTAL_IMPORT_BYTES)} MiB attachment budget`,
    );
  }
  attachments.forEach((a, i) => {
    if (Math.max(a.byteLength ?? 0, sizes[i] ?? 0) > MAX_ATTACHMENT_BYTES) {
      throw new ValidationError(
        `Attachment "${a.originalName}" is larger than the ${formatMiB(MAX_ATTACHMENT_BYTES)} MiB limit`,
      );
    }
  });

  for (const n of notes) {
    const result = validateDocument(n.content);
    if (!result.ok) {
      throw new ValidationError(
        `Note "${n.title === '' ? n.id : n.title}" has invalid content: ${result.errors.join('; ')}`,
      );
    }
  }

  return { folders, notes, attachments, noteAttachments, warnings };
}
