import { describe, expect, it } from 'vitest';
import { MAX_ATTACHMENT_BYTES, MAX_TOTAL_IMPORT_BYTES, isSupportedImageType } from './limits';

describe('limits', () => {
  it('states the byte limits', () => {
    expect(MAX_ATTACHMENT_BYTES).toBe(10485760);
    expect(MAX_TOTAL_IMPORT_BYTES).toBe(209715200);
  });

  it.each([
    ['image/png', true],
    ['image/jpeg', true],
    ['image/webp', true],
    ['image/gif', true],
    ['IMAGE/PNG', false],
    ['image/png; charset=binary', false],
    ['image/svg+xml', false],
    ['', false],
  ])('isSupportedImageType(%j) is %s', (type, expected) => {
    expect(isSupportedImageType(type)).toBe(expected);
  });
});
