import { useEffect, useRef } from 'react';
import { useLatestRef } from './useLatestRef';

/** One entry of a pop-up menu. */
export interface MenuItem {
  label: string;
  onClick: () => void;
  danger?: boolean;
  separatorBefore?: boolean;
  disabled?: boolean;
}

export interface PopupMenuProps {
  x: number;
  y: number;
  items: MenuItem[];
  onClose: () => void;
}

/** Keeps the menu inside the window: never past its right or bottom edge, nor above or left of it. */
export function popupMenuPosition(
  x: number,
  y: number,
  itemCount: number,
  viewport: { width: number; height: number },
) {
  return {
    left: Math.max(0, Math.min(x, viewport.width - 210)),
    top: Math.max(0, Math.min(y, viewport.height - 36 * itemCount - 20)),
  };
}

/** A pop-up menu fixed to the window; a mousedown outside it or Escape closes it. */
export function PopupMenu({ x, y, items, onClose }: PopupMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  const onCloseRef = useLatestRef(onClose);

  useEffect(() => {
    const onMouseDown = (event: MouseEvent) => {
      if (!ref.current?.contains(event.target as Node)) onCloseRef.current();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        onCloseRef.current();
      }
    };
    document.addEventListener('mousedown', onMouseDown, true);
    document.addEventListener('keydown', onKeyDown, true);
    return () => {
      document.removeEventListener('mousedown', onMouseDown, true);
      document.removeEventListener('keydown', onKeyDown, true);
    };
  }, [onCloseRef]);

  const position = popupMenuPosition(x, y, items.length, {
    width: window.innerWidth,
    height: window.innerHeight,
  });
  return (
    <div ref={ref} className="context-menu" role="menu" style={position}>
      {items.map((item, index) => (
        <div key={`${index}:${item.label}`}>
          {item.separatorBefore && <div className="sep" />}
          <button
            type="button"
            role="menuitem"
            className={item.danger ? 'danger' : undefined}
            disabled={item.disabled}
            onClick={() => {
              item.onClick();
              onClose();
            }}
          >
            {item.label}
          </button>
        </div>
      ))}
    </div>
  );
}
