import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { testFolder } from '../../../test/testRecords';
import { dropTargetOf } from '../dnd/dragRules';
import { PointerDragProvider } from '../dnd/pointerDragMove';
import { Sidebar } from './Sidebar';
import type { SidebarProps } from './Sidebar';

afterEach(cleanup);

const FOLDERS = [
  testFolder('inbox', 'Inbox', null, { protectedRole: 'inbox' }),
  testFolder('later', 'Later', 'inbox'),
  testFolder('work', 'Work', null),
];

function renderSidebar(extra: Partial<SidebarProps> = {}) {
  const onMoveFolder = vi.fn();
  const noop = () => undefined;
  render(
    <PointerDragProvider folders={FOLDERS} onMoveFolder={onMoveFolder} onMoveNoteToFolder={noop}>
      <Sidebar
        folders={FOLDERS}
        counts={null}
        scope={{ kind: 'all' }}
        expanded={new Set(['inbox'])}
        search=""
        libraryCollapsed={false}
        foldersCollapsed={false}
        paneCollapsed={false}
        onSearch={noop}
        onSelectScope={noop}
        onToggle={noop}
        onToggleSection={noop}
        onNewFolder={noop}
        onFolderMenu={noop}
        onOpenSettings={noop}
        onTogglePane={noop}
        {...extra}
      />
    </PointerDragProvider>,
  );
  return { onMoveFolder };
}

const row = (selector: string, name: string) =>
  [...document.querySelectorAll<HTMLElement>(selector)].find(
    (e) => e.querySelector('.name')?.textContent === name,
  )!;

describe('the sidebar as drop targets', () => {
  it('offers its folder rows and the tree, never a Library row', () => {
    renderSidebar();
    expect(dropTargetOf(row('.row.folder', 'Work'))).toBe('work');
    expect(dropTargetOf(row('.row.folder', 'Later'))).toBe('later');
    expect(dropTargetOf(document.querySelector('.folder-tree'))).toBe('root');
    for (const name of ['All Notes', 'Inbox', 'Archive', 'Trash'])
      expect(dropTargetOf(row('.row.smart', name))).toBeNull();
  });

  it('offers no target at all while the Folders section is folded', () => {
    renderSidebar({ foldersCollapsed: true });
    expect(document.querySelectorAll('[data-drop-folder-id]')).toHaveLength(0);
  });

  it('does not drag the Inbox row', () => {
    const { onMoveFolder } = renderSidebar();
    document.elementFromPoint = () => row('.row.folder', 'Work');
    fireEvent.pointerDown(row('.row.smart', 'Inbox'), { button: 0, pointerId: 1, clientX: 0 });
    act(() => {
      window.dispatchEvent(new PointerEvent('pointermove', { pointerId: 1, clientX: 40 }));
    });
    expect(document.querySelectorAll('.drop-target')).toHaveLength(0);
    act(() => {
      window.dispatchEvent(new PointerEvent('pointerup', { pointerId: 1, clientX: 40 }));
    });
    expect(onMoveFolder).not.toHaveBeenCalled();
    // The same gesture from a folder row is a drag onto Work.
    fireEvent.pointerDown(row('.row.folder', 'Later'), { button: 0, pointerId: 1, clientX: 0 });
    act(() => {
      window.dispatchEvent(new PointerEvent('pointermove', { pointerId: 1, clientX: 40 }));
    });
    expect(row('.row.folder', 'Work').classList.contains('drop-target')).toBe(true);
    act(() => {
      window.dispatchEvent(new PointerEvent('pointerup', { pointerId: 1, clientX: 40 }));
    });
    expect(onMoveFolder).toHaveBeenCalledWith('later', 'work');
  });
});
