import { describe, expect, it } from 'vitest';
import { OVERFLOW_BUTTON_WIDTH, slotsWidth, TOOLBAR_GAP, visibleSlotCount } from './toolbarFit';

describe('visibleSlotCount', () => {
  const widths = [30, 30, 1, 30, 30];
  const all = 30 * 4 + 1 + TOOLBAR_GAP * 4; // 129

  it.each([
    ['no slots', [], 100, 0],
    ['no width yet', widths, 0, 5],
    ['a negative width', widths, -5, 5],
    ['exactly enough for all', widths, all, 5],
    ['within the 1 px tolerance', widths, all - 1, 5],
    ['2 px short: the button is counted', widths, all - 2, 3],
    ['room for the button alone', widths, OVERFLOW_BUTTON_WIDTH, 0],
    ['less than the button', widths, 10, 0],
  ])('%s', (_name, w, available, expected) => {
    expect(visibleSlotCount(w, available)).toBe(expected);
  });

  it('counts the gap and the button for the first n slots', () => {
    expect(slotsWidth(widths, 0, false)).toBe(0);
    expect(slotsWidth(widths, 0, true)).toBe(OVERFLOW_BUTTON_WIDTH);
    expect(slotsWidth(widths, 2, true)).toBe(
      30 + 30 + TOOLBAR_GAP + TOOLBAR_GAP + OVERFLOW_BUTTON_WIDTH,
    );
  });

  it('never shows fewer slots for more room', () => {
    let last = 0;
    for (let w = 1; w < 300; w += 1) {
      const n = visibleSlotCount(widths, w);
      expect(n).toBeGreaterThanOrEqual(last);
      last = n;
    }
  });
});
