import { describe, expect, it } from 'vitest';
import {
  ancestorIds,
  childrenOf,
  descendantIds,
  folderPath,
  folderScopeIds,
  isSelfOrDescendant,
  nextSiblingOrder,
  validateDelete,
  validateMove,
} from './folders';
import type { Folder } from './types';

function folder(
  id: string,
  parentId: string | null,
  siblingOrder = 0,
  extra: Partial<Folder> = {},
): Folder {
  return {
    id,
    parentId,
    name: id.toUpperCase(),
    siblingOrder,
    createdAt: 1,
    updatedAt: 1,
    protectedRole: null,
    ...extra,
  };
}

// inbox; work > (design > deep), (eng); home
const tree: Folder[] = [
  folder('inbox', null, 0, { name: 'Inbox', protectedRole: 'inbox' }),
  folder('work', null, 1),
  folder('design', 'work', 0),
  folder('deep', 'design', 0),
  folder('eng', 'work', 1),
  folder('home', null, 2),
];

describe('folder tree', () => {
  it('lists children in sibling order, ties by code-unit id order, top level only for null', () => {
    const folders = [
      folder('a', null, 1),
      folder('B', null, 1),
      folder('c', null, 0),
      folder('x', 'a', 0),
    ];
    expect(childrenOf(folders, null).map((f) => f.id)).toEqual(['c', 'B', 'a']);
    expect(childrenOf(folders, 'a').map((f) => f.id)).toEqual(['x']);
    expect(childrenOf(folders, null)[0]).toBe(folders[2]);
  });

  it.each<[string | null, number]>([
    ['work', 2],
    ['design', 1],
    ['home', 0],
    [null, 3],
  ])('nextSiblingOrder(%j) is %d', (parent, expected) => {
    expect(nextSiblingOrder(tree, parent)).toBe(expected);
  });

  it('places a new folder after the largest order, gaps included', () => {
    expect(nextSiblingOrder([folder('a', 'p', 0), folder('b', 'p', 2)], 'p')).toBe(3);
  });

  it('finds descendants and scopes', () => {
    expect(new Set(descendantIds(tree, 'work'))).toEqual(new Set(['design', 'deep', 'eng']));
    expect(descendantIds(tree, 'deep')).toEqual([]);
    expect(folderScopeIds(tree, 'design')).toEqual(new Set(['design', 'deep']));
    expect(isSelfOrDescendant(tree, 'work', 'deep')).toBe(true);
    expect(isSelfOrDescendant(tree, 'work', 'work')).toBe(true);
    expect(isSelfOrDescendant(tree, 'design', 'eng')).toBe(false);
  });

  it('ends on stored data that holds a cycle', () => {
    const looped = [folder('a', 'b'), folder('b', 'a'), folder('c', 'b')];
    expect(new Set(descendantIds(looped, 'a'))).toEqual(new Set(['b', 'c']));
    expect(ancestorIds(looped, 'c').length).toBeLessThanOrEqual(1000);
    expect(folderPath(looped, 'a').split(' / ').length).toBeLessThanOrEqual(1000);
  });

  it.each<[string, string | null, string | null]>([
    ['inbox', 'home', 'protected-reparent'],
    ['inbox', 'nowhere', 'protected-reparent'],
    ['missing', null, 'not-found'],
    ['work', 'nowhere', 'invalid-parent'],
    ['work', 'work', 'self-parent'],
    ['work', 'deep', 'cycle'],
    ['design', 'home', null],
    ['design', 'work', null],
    ['deep', null, null],
  ])('validateMove(%j → %j) gives %j', (id, parent, code) => {
    expect(validateMove(tree, id, parent)?.code ?? null).toBe(code);
  });

  it('words move refusals for the user', () => {
    expect(validateMove(tree, 'inbox', null)?.message).toBe(
      'The Inbox folder is protected and cannot be moved',
    );
    expect(validateMove(tree, 'x', null)?.message).toBe('Folder x not found');
    expect(validateMove(tree, 'work', 'y')?.message).toBe('Parent y not found');
    expect(validateMove(tree, 'work', 'work')?.message).toBe('A folder cannot be its own parent');
    expect(validateMove(tree, 'work', 'eng')?.message).toBe(
      'Cannot move a folder into its own descendant',
    );
  });

  it.each<[string, number, string | null, string | null]>([
    ['missing', 0, 'not-found', 'Folder missing not found'],
    ['inbox', 0, 'protected', 'Inbox is protected and cannot be deleted'],
    ['work', 1, 'has-children', 'This folder has subfolders. Move or delete them first.'],
    ['eng', 1, 'has-notes', 'This folder still contains notes. Move them elsewhere first.'],
    ['eng', 0, null, null],
  ])('validateDelete(%j, %d)', (id, notes, code, message) => {
    const result = validateDelete(tree, id, notes);
    expect(result?.code ?? null).toBe(code);
    expect(result?.message ?? null).toBe(message);
  });

  it.each<[string | null, string[], string]>([
    ['deep', ['work', 'design'], 'WORK / DESIGN / DEEP'],
    ['work', [], 'WORK'],
    [null, [], ''],
    ['unknown', [], ''],
  ])('ancestors and path of %j', (id, ancestors, path) => {
    if (id !== null) expect(ancestorIds(tree, id)).toEqual(ancestors);
    expect(folderPath(tree, id)).toBe(path);
  });

  it('collects a dangling parent id as the only ancestor', () => {
    expect(ancestorIds([folder('a', 'gone')], 'a')).toEqual(['gone']);
  });

  it('treats ids that name object properties like any other', () => {
    const odd = [
      folder('__proto__', null),
      folder('constructor', '__proto__'),
      folder('toString', 'constructor'),
    ];
    expect(new Set(descendantIds(odd, '__proto__'))).toEqual(new Set(['constructor', 'toString']));
    expect(folderPath(odd, 'toString')).toBe('__PROTO__ / CONSTRUCTOR / TOSTRING');
    expect(validateMove(odd, '__proto__', 'toString')?.code).toBe('cycle');
  });
});
