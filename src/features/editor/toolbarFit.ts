import { useLayoutEffect, useState, type RefObject } from 'react';

/** Space between two toolbar slots, in px (the stylesheet's gap). */
export const TOOLBAR_GAP = 2;
/** Space kept for the "More formatting" button, in px. */
export const OVERFLOW_BUTTON_WIDTH = 34;

/** Width of the first n slots, with the overflow button when asked. */
export function slotsWidth(
  widths: readonly number[],
  n: number,
  withOverflowButton: boolean,
): number {
  let width = 0;
  for (let i = 0; i < n; i += 1) width += widths[i] ?? 0;
  if (n > 1) width += TOOLBAR_GAP * (n - 1);
  if (withOverflowButton)
    width += n > 0 ? TOOLBAR_GAP + OVERFLOW_BUTTON_WIDTH : OVERFLOW_BUTTON_WIDTH;
  return width;
}

/**
 * How many slots fit from the left into the available width; the overflow
 * button is counted whenever some slot is left out. 1 px of tolerance keeps
 * fractional widths from pushing the last slot out. Without width, all fit.
 */
export function visibleSlotCount(widths: readonly number[], available: number): number {
  const total = widths.length;
  if (total === 0 || !(available > 0)) return total;
  for (let n = total; n >= 0; n -= 1) {
    if (slotsWidth(widths, n, n < total) <= available + 1) return n;
  }
  return 0;
}

/** Measures the slot copies and the tools row whenever the header's box or the slot count changes. */
export function useToolbarVisibleCount(
  header: RefObject<HTMLElement | null>,
  tools: RefObject<HTMLElement | null>,
  measure: RefObject<HTMLElement | null>,
  slotCount: number,
): number {
  const [count, setCount] = useState(slotCount);

  useLayoutEffect(() => {
    const headerElement = header.current;
    const run = () => {
      const measureRow = measure.current;
      const toolsRow = tools.current;
      if (!headerElement || !measureRow || !toolsRow || slotCount === 0) {
        setCount(slotCount);
        return;
      }
      const widths = Array.from(
        measureRow.children,
        (child) => child.getBoundingClientRect().width,
      );
      setCount(visibleSlotCount(widths.slice(0, slotCount), toolsRow.clientWidth));
    };
    run();
    if (!headerElement || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(run);
    observer.observe(headerElement);
    return () => observer.disconnect();
  }, [header, tools, measure, slotCount]);

  return Math.min(count, slotCount);
}
