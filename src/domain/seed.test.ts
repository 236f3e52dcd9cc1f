import { describe, expect, it } from 'vitest';
import { fixedClock } from './clock';
import { validateDocument } from './editorSchema';
import { childrenOf } from './folders';
import { sequentialIdSource } from './ids';
import { buildSeedLibrary } from './seed';

const NOW = 1_700_000_000_000;
const DAY = 86400000;

describe('buildSeedLibrary', () => {
  const seed = buildSeedLibrary(sequentialIdSource('s'), fixedClock(NOW));

  it('builds the demo tree with ids from the source', () => {
    const tree = (parent: string | null): unknown[] =>
      childrenOf(seed.folders, parent).map((f) => {
        const kids = tree(f.id);
        return kids.length ? [f.name, kids] : f.name;
      });
    expect(tree(null)).toEqual([
      'Inbox',
      ['Work', ['Product', 'Design', 'Engineering']],
      ['Products', ['Vexalune', 'Tessarine', 'Ideas']],
      'Research',
    ]);
    expect(seed.folders.map((f) => f.id)).toEqual(
      Array.from({ length: 10 }, (_, i) => `s-${i + 1}`),
    );
    expect(seed.folders.filter((f) => f.protectedRole === 'inbox').map((f) => f.name)).toEqual([
      'Inbox',
    ]);
    expect(seed.folders.every((f) => f.createdAt === NOW && f.updatedAt === NOW)).toBe(true);
  });

  it('builds six valid notes of the given ages in their folders', () => {
    const folderName = new Map(seed.folders.map((f) => [f.id, f.name]));
    expect(
      seed.notes.map((n) => [n.title, folderName.get(n.folderId), (NOW - n.updatedAt) / DAY]),
    ).toEqual([
      ['Vexalune — a calmer place to think', 'Vexalune', 0],
      ['Design principles', 'Design', 1],
      ['Storage adapter', 'Engineering', 2],
      ['Quick capture ideas', 'Inbox', 3],
      ['Tessarine integration', 'Tessarine', 5],
      ['What old note apps got right', 'Research', 7],
    ]);
    for (const n of seed.notes) {
      expect(validateDocument(n.content).ok).toBe(true);
      expect([n.revision, n.contentVersion, n.archivedAt, n.trashedAt, n.createdAt]).toEqual([
        1,
        1,
        null,
        null,
        n.updatedAt,
      ]);
    }
    expect(seed.notes[0]!.plainText).toContain('Why it matters\nNotes should stay out of the way');
    expect(seed.notes[2]!.plainText).toMatch(/IndexedDB.*SQLite.*— the interface never changes\.$/);
    expect(seed.attachments).toEqual([]);
    expect(seed.noteAttachments).toEqual([]);
  });
});
