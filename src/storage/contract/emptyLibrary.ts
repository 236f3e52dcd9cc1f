import type { PortableLibrary } from '../repository';

/** A portable library holding nothing but what is given. */
export function emptyLibrary(extra: Partial<PortableLibrary> = {}): PortableLibrary {
  return {
    schemaVersion: 1,
    contentVersion: 1,
    exportedAt: 1,
    app: { name: 'Vexalune', version: '0.1.0' },
    folders: [],
    notes: [],
    attachments: [],
    noteAttachments: [],
    ...extra,
  };
}
