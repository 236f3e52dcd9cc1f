import { Fragment, useEffect, useRef } from 'react';
import { useLatestRef } from '../shared/useLatestRef';

export interface MenuItem {
  label: string;
  onClick: () => void;
  danger?: boolean;
  separatorBefore?: boolean;
  disabled?: boolean;
}

const MENU_WIDTH = 210;
const ITEM_HEIGHT = 36;
const MENU_MARGIN = 20;

/** Where a menu of that many items opens so that it stays inside the window. */
export function contextMenuPosition(
  x: number,
  y: number,
  itemCount: number,
  viewport: { width: number; height: number },
): { left: number; top: number } {
  const left = Math.min(x, viewport.width - MENU_WIDTH);
  const top = Math.min(y, viewport.height - ITEM_HEIGHT * itemCount - MENU_MARGIN);
  // A long menu in a short window must still start inside the window.
  return { left: Math.max(0, left), top: Math.max(0, top) };
}

export interface ContextMenuProps {
  x: number;
  y: number;
  items: MenuItem[];
  onClose: () => void;
}

/** The pop-up menu of every context and overflow menu. */
export function ContextMenu({ x, y, items, onClose }: ContextMenuProps) {
  const ref = useRef<HTMLDivElement | null>(null);
  const closeRef = useLatestRef(onClose);

  useEffect(() => {
    const onMouseDown = (event: MouseEvent) => {
      if (ref.current && event.target instanceof Node && ref.current.contains(event.target)) return;
      closeRef.current();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      closeRef.current();
    };
    // Captured: a press the editor or a row handles itself still closes the menu.
    document.addEventListener('mousedown', onMouseDown, true);
    document.addEventListener('keydown', onKeyDown, true);
    return () => {
      document.removeEventListener('mousedown', onMouseDown, true);
      document.removeEventListener('keydown', onKeyDown, true);
    };
  }, [closeRef]);

  const { left, top } = contextMenuPosition(x, y, items.length, {
    width: window.innerWidth,
    height: window.innerHeight,
  });
  return (
    <>
      {/* The page beneath takes no hover while the menu is open: the shell
          shows an element's title as a tooltip window above every page
          content, so a row beside the menu would cover it and take the
          click meant for an item. */}
      <div
        className="context-menu-backdrop"
        aria-hidden="true"
        onContextMenu={(event) => event.preventDefault()}
      />
      <div className="context-menu" role="menu" ref={ref} style={{ left, top }}>
        {items.map((item, index) => (
          <Fragment key={`${index}:${item.label}`}>
            <div>
              {item.separatorBefore ? <div className="sep" /> : null}
              <button
                type="button"
                role="menuitem"
                className={item.danger ? 'danger' : undefined}
                disabled={item.disabled}
                onClick={() => {
                  if (item.disabled) return;
                  item.onClick();
                  closeRef.current();
                }}
              >
                {item.label}
              </button>
            </div>
          </Fragment>
        ))}
      </div>
    </>
  );
}
