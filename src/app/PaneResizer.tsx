import { useRef, useState } from 'react';
import type { KeyboardEvent, PointerEvent } from 'react';
import { clampPaneWidth, nextPaneWidth } from './appLayout';

export interface PaneResizerProps {
  label: string;
  value: number;
  min: number;
  max: number;
  onChange: (value: number) => void;
  className?: string;
}

const SEPARATOR_KEYS = new Set(['ArrowLeft', 'ArrowRight', 'Home', 'End']);

/** A pane separator moved by pointer drag or by the arrow, Home and End keys. */
export function PaneResizer({ label, value, min, max, onChange, className }: PaneResizerProps) {
  const origin = useRef<{ x: number; width: number } | null>(null);
  const [active, setActive] = useState(false);

  const endDrag = () => {
    origin.current = null;
    setActive(false);
  };

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    origin.current = { x: event.clientX, width: value };
    setActive(true);
    event.currentTarget.setPointerCapture?.(event.pointerId);
  };

  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const start = origin.current;
    if (!start) return;
    onChange(clampPaneWidth(start.width + event.clientX - start.x, min, max));
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (!SEPARATOR_KEYS.has(event.key)) return;
    event.preventDefault();
    const next = nextPaneWidth(value, event.key, min, max, 16);
    if (next !== value) onChange(next);
  };

  const classes = ['pane-resizer', active ? 'active' : '', className ?? '']
    .filter(Boolean)
    .join(' ');
  return (
    <div
      className={classes}
      role="separator"
      aria-label={label}
      aria-orientation="vertical"
      aria-valuenow={value}
      aria-valuemin={min}
      aria-valuemax={max}
      tabIndex={0}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={endDrag}
      onPointerCancel={endDrag}
      onLostPointerCapture={endDrag}
      onKeyDown={onKeyDown}
    />
  );
}
