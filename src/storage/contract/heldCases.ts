import type { EditorDocument, NoteQuery } from '../../domain/types';
import { HeldLists } from '../heldLists';
import type { NotesRepository } from '../repository';
import type { ContractCase } from './cases';
import { equal } from './check';

const doc = (text: string): EditorDocument => ({
  type: 'doc',
  content: [{ type: 'paragraph', content: [{ type: 'text', text }] }],
});
const by = (key: 'title' | 'updatedAt', direction: 'asc' | 'desc') => ({ key, direction });

/**
 * The answers a window holds, after its own writes of one note and after
 * other windows' writes, against the store's fresh lists of the same queries:
 * the row placed and matched by the store's own rules, and no list asked for
 * again.
 */
export const heldCases: ContractCase[] = [
  {
    name: "a window's own writes keep its held lists equal to the store's fresh lists",
    only: 'native',
    async run(repo) {
      const inbox = (await repo.listFolders()).find((f) => f.protectedRole === 'inbox')!;
      const work = await repo.createFolder({ name: 'Work', parentId: null });
      const plans = await repo.createFolder({ name: 'Plans', parentId: work.id });
      const make = (folderId: string, title: string, text: string) =>
        repo.createNote({ folderId, title, content: doc(text) });
      const a = await make(inbox.id, 'Alpha', 'first');
      const b = await make(inbox.id, 'beta', 'the beta plan');
      const c = await make(work.id, 'Beta', 'beta again');
      const d = await make(plans.id, '\u00c9clair', 'pastry');
      const asked: NoteQuery[] = [];
      const counted = new Proxy(repo, {
        get(target, name) {
          if (name === 'listNotes') {
            return (q: NoteQuery) => {
              asked.push(q);
              return target.listNotes(q);
            };
          }
          const value: unknown = Reflect.get(target, name, target);
          return typeof value === 'function' ? (value as () => unknown).bind(target) : value;
        },
      });
      // A window holds two answers: each step starts with its own two.
      let held = new HeldLists(counted);
      let tracked = held.tracking();
      const save = async (id: string, title: string, text: string) => {
        const stored = (await repo.getNote(id))!;
        await tracked.saveNote({
          noteId: id,
          expectedRevision: stored.revision,
          title,
          content: doc(text),
        });
      };
      const all = (sort = by('updatedAt', 'desc'), extra: Partial<NoteQuery> = {}): NoteQuery => ({
        scope: { kind: 'all' },
        sort,
        ...extra,
      });
      const inWork = (sort = by('title', 'asc'), extra: Partial<NoteQuery> = {}): NoteQuery => ({
        scope: { kind: 'folder', folderId: work.id },
        sort,
        ...extra,
      });
      const long = `${'word '.repeat(40)}\u00a0 and\tmore`;
      const steps: Array<[string, NoteQuery[], (r: NotesRepository) => Promise<unknown>]> = [
        ['a title change', [all(by('title', 'asc')), all()], () => save(a.id, 'Zeta', 'first')],
        [
          'a content change that changes the preview',
          [all(), { scope: { kind: 'inbox' }, sort: by('updatedAt', 'asc') }],
          () => save(b.id, 'beta', long),
        ],
        [
          'a move that changes its place',
          [{ scope: { kind: 'inbox' }, sort: by('title', 'desc') }, inWork()],
          (r) => r.moveNote(d.id, inbox.id),
        ],
        [
          'a note leaving a search',
          [
            all(by('title', 'asc'), { search: ' BETA ', searchScope: 'current' }),
            inWork(by('updatedAt', 'desc'), { search: 'beta' }),
          ],
          () => save(c.id, 'Delta', 'gone'),
        ],
        [
          'a note entering a search of all notes',
          [inWork(by('title', 'desc'), { search: '\u00e9CLAIR', searchScope: 'all' }), all()],
          () => save(a.id, 'Zeta', '\u00c9CLAIRS'),
        ],
        [
          'ties on the lower-cased title',
          [all(by('title', 'asc')), all(by('title', 'desc'))],
          () => save(a.id, 'BETA', 'tie'),
        ],
        [
          'an archived note',
          [all(), { scope: { kind: 'archive' }, sort: by('title', 'asc') }],
          (r) => r.setArchived(b.id, true),
        ],
        [
          'a note put in the Trash',
          [all(by('title', 'asc')), { scope: { kind: 'trash' }, sort: by('updatedAt', 'desc') }],
          (r) => r.setTrashed(c.id, true),
        ],
        [
          'a new note',
          [all(by('title', 'asc')), inWork()],
          (r) => r.createNote({ folderId: plans.id, title: 'beta' }),
        ],
        ['a copy', [all(), inWork(by('updatedAt', 'asc'))], (r) => r.duplicateNote(d.id)],
      ];
      for (const [name, queries, write] of steps) {
        held = new HeldLists(counted);
        tracked = held.tracking();
        for (const q of queries) await held.list(q);
        const before = asked.length;
        await write(tracked);
        for (const q of queries) {
          equal(await held.list(q), await repo.listNotes(q), `${name}: ${JSON.stringify(q)}`);
        }
        equal(asked.slice(before), [], `${name}: lists asked of the store`);
      }
      // Another window's writes, then this window's: the held answer is
      // brought along with the notes the store names since its count.
      const q = all(by('title', 'asc'));
      await held.list(q);
      let before = asked.length;
      const other = await repo.createNote({ folderId: inbox.id, title: 'Other window' });
      await repo.setTrashed(a.id, true);
      await save(d.id, 'Later', 'text');
      equal(await held.list(q), await repo.listNotes(q), 'after writes of another window');
      equal(asked.slice(before), [], 'no list asked after writes of another window');
      equal(
        (await held.list(q)).some((n) => n.id === other.id),
        true,
        "the other window's note",
      );
      // More notes written since than the store names in one answer (64): the
      // list is asked again.
      before = asked.length;
      for (let i = 0; i < 65; i++)
        await repo.createNote({ folderId: inbox.id, title: `Many ${i}` });
      equal(await held.list(q), await repo.listNotes(q), 'after many writes');
      equal(asked.slice(before), [q], 'asked again after many writes');
    },
  },
];
