import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Folder } from '../../storage';
import { dropMove, dropTargetOf, passedDragThreshold } from './dragRules';
import type { DragItem, DropTarget } from './dragRules';
import { PointerDragProvider, useOptionalPointerDragMove } from './pointerDragMove';

function folder(
  id: string,
  parentId: string | null,
  protectedRole: Folder['protectedRole'] = null,
): Folder {
  return { id, parentId, name: id, siblingOrder: 0, createdAt: 1, updatedAt: 1, protectedRole };
}

// work ─ design ─ ui; research; inbox (protected)
const FOLDERS = [
  folder('inbox', null, 'inbox'),
  folder('work', null),
  folder('design', 'work'),
  folder('ui', 'design'),
  folder('research', null),
];

describe('drag rules', () => {
  it.each([
    [0, 0, false],
    [5, 0, false],
    [4.2, 4.2, false],
    [6, 0, true],
    [0, -6, true],
    [4.3, 4.3, true],
  ])('a travel of (%d, %d) starts a drag: %s', (dx, dy, starts) => {
    expect(passedDragThreshold(100, 100, 100 + dx, 100 + dy)).toBe(starts);
  });

  it('resolves the nearest carrier of the drop attribute', () => {
    document.body.innerHTML = `
      <div data-drop-folder-id="root" id="tree">
        <button data-drop-folder-id="design"><span id="inner">Design</span></button>
        <button data-drop-folder-id=""><span id="blank">?</span></button>
      </div>
      <p id="outside">list</p>`;
    const at = (id: string) => dropTargetOf(document.getElementById(id));
    expect([at('inner'), at('tree'), at('outside'), at('blank'), dropTargetOf(null)]).toEqual([
      'design',
      'root',
      null,
      null,
      null,
    ]);
  });

  const note: DragItem = { kind: 'note', id: 'n1' };
  const work: DragItem = { kind: 'folder', id: 'work' };
  const research: DragItem = { kind: 'folder', id: 'research' };
  it.each<[string, DragItem, DropTarget, ReturnType<typeof dropMove>]>([
    ['note onto a folder', note, 'research', { kind: 'note', noteId: 'n1', folderId: 'research' }],
    ['note onto the top level', note, 'root', null],
    ['note onto nothing', note, null, null],
    ['folder onto itself', work, 'work', null],
    ['folder onto its child', work, 'design', null],
    ['folder onto a deeper descendant', work, 'ui', null],
    [
      'folder onto another',
      research,
      'ui',
      { kind: 'folder', folderId: 'research', parentId: 'ui' },
    ],
    [
      'folder onto its parent',
      { kind: 'folder', id: 'design' },
      'work',
      { kind: 'folder', folderId: 'design', parentId: 'work' },
    ],
    [
      'folder onto the top level',
      work,
      'root',
      { kind: 'folder', folderId: 'work', parentId: null },
    ],
    ['folder onto nothing', work, null, null],
  ])('%s', (_, item, target, move) => {
    expect(dropMove(item, target, FOLDERS)).toEqual(move);
  });
});

function Rows() {
  const drag = useOptionalPointerDragMove()!;
  return (
    <div>
      <div data-drop-folder-id="root" id="tree">
        {['work', 'design', 'research'].map((id) => (
          <button
            key={id}
            id={id}
            data-drop-folder-id={id}
            className={drag.dropFolderId === id ? 'drop-target' : ''}
            {...drag.bindDraggable({ kind: 'folder', id })}
          />
        ))}
      </div>
      <button
        id="note"
        className={drag.active?.kind === 'note' ? 'dragging' : ''}
        {...drag.bindDraggable({ kind: 'note', id: 'n1' })}
      />
      <div id="elsewhere" />
    </div>
  );
}

describe('PointerDragProvider', () => {
  // jsdom does no layout: each test says which element lies under the pointer.
  let under: string | null = null;
  beforeEach(() => {
    under = null;
    document.elementFromPoint = () => (under ? document.getElementById(under) : null);
  });
  afterEach(cleanup);

  function setup(folders = FOLDERS) {
    const onMoveFolder = vi.fn();
    const onMoveNoteToFolder = vi.fn();
    const view = render(
      <PointerDragProvider
        folders={folders}
        onMoveFolder={onMoveFolder}
        onMoveNoteToFolder={onMoveNoteToFolder}
      >
        <Rows />
      </PointerDragProvider>,
    );
    const el = (id: string) => document.getElementById(id)!;
    const press = (id: string, button = 0, pointerId = 1) =>
      fireEvent.pointerDown(el(id), { button, pointerId, clientX: 10, clientY: 10 });
    const move = (x: number, over: string | null = under, pointerId = 1) => {
      under = over;
      act(() => {
        window.dispatchEvent(
          new PointerEvent('pointermove', { pointerId, clientX: x, clientY: 10 }),
        );
      });
    };
    const release = (over: string | null, type = 'pointerup', pointerId = 1) => {
      under = over;
      act(() => {
        window.dispatchEvent(new PointerEvent(type, { pointerId, clientX: 50, clientY: 10 }));
      });
    };
    return { onMoveFolder, onMoveNoteToFolder, el, press, move, release, view };
  }

  it('starts at 6 px of travel, marks the row and the target, and moves the note on release', () => {
    const t = setup();
    t.press('note');
    t.move(15, 'research');
    expect(t.el('note').className).toBe('');
    t.move(16, 'research');
    expect(t.el('note').className).toBe('dragging');
    expect(t.el('research').className).toBe('drop-target');
    t.move(30, 'design');
    expect(t.el('research').className).toBe('');
    expect(t.el('design').className).toBe('drop-target');
    t.release('research');
    expect(t.onMoveNoteToFolder).toHaveBeenCalledWith('n1', 'research');
    expect(t.el('note').className).toBe('');
    expect(document.querySelectorAll('.drop-target')).toHaveLength(0);
  });

  it('leaves a short press, another button or another pointer an ordinary click', () => {
    const t = setup();
    t.press('work');
    t.move(14, 'research');
    t.release('work');
    t.move(40, 'research');
    t.release('research');
    t.press('work', 2);
    t.move(40, 'research');
    t.release('research');
    t.press('work', 0, 1);
    t.move(40, 'research', 2);
    t.release('research', 'pointerup', 1);
    expect(t.onMoveFolder).not.toHaveBeenCalled();
    expect(t.onMoveNoteToFolder).not.toHaveBeenCalled();
  });

  it.each([
    ['onto itself', 'work', 'work'],
    ['onto its subfolder', 'work', 'design'],
    ['over no target', 'work', 'elsewhere'],
  ])('refuses a folder dropped %s', (_, from, to) => {
    const t = setup();
    t.press(from);
    t.move(40, to);
    t.release(to);
    expect(t.onMoveFolder).not.toHaveBeenCalled();
    expect(document.querySelectorAll('.drop-target')).toHaveLength(0);
  });

  it('moves a folder to the top level over the tree, and ends a cancelled pointer like a release', () => {
    const t = setup();
    t.press('design');
    t.move(40, 'tree');
    t.release('tree');
    expect(t.onMoveFolder).toHaveBeenLastCalledWith('design', null);
    t.press('research');
    t.move(40, 'work');
    t.release('design', 'pointercancel');
    expect(t.onMoveFolder).toHaveBeenLastCalledWith('research', 'design');
  });

  it('drops on a release that comes before the page has rendered the drag', () => {
    const t = setup();
    t.press('note');
    under = 'research';
    act(() => {
      window.dispatchEvent(new PointerEvent('pointermove', { pointerId: 1, clientX: 40 }));
      window.dispatchEvent(new PointerEvent('pointerup', { pointerId: 1, clientX: 40 }));
    });
    expect(t.onMoveNoteToFolder).toHaveBeenCalledWith('n1', 'research');
  });

  it('gives the drag up on Escape', () => {
    const t = setup();
    t.press('note');
    t.move(40, 'research');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(t.el('note').className).toBe('');
    t.release('research');
    expect(t.onMoveNoteToFolder).not.toHaveBeenCalled();
  });

  it('checks the drop against the folders of the latest render', () => {
    const t = setup();
    t.press('research');
    t.move(40, 'design');
    // Meanwhile "research" became the parent of "work".
    const moved = FOLDERS.map((f) => (f.id === 'work' ? { ...f, parentId: 'research' } : f));
    t.view.rerender(
      <PointerDragProvider
        folders={moved}
        onMoveFolder={t.onMoveFolder}
        onMoveNoteToFolder={t.onMoveNoteToFolder}
      >
        <Rows />
      </PointerDragProvider>,
    );
    t.release('design');
    expect(t.onMoveFolder).not.toHaveBeenCalled();
  });
});
