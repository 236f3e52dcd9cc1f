import { describe, expect, it } from 'vitest';
import { base64ToBytes, bytesToBase64, decodedBase64Length, sha256Hex } from './base64';

const abc = new Uint8Array([97, 98, 99]);

describe('base64', () => {
  it('encodes', () => {
    expect(bytesToBase64(new Uint8Array())).toBe('');
    expect(bytesToBase64(abc)).toBe('YWJj');
  });

  it('encodes every byte value at every length of the last group', () => {
    for (const length of [1, 2, 3, 4, 5, 255, 256, 257, 32769]) {
      const bytes = new Uint8Array(length).map((_, i) => (i * 7 + length) % 256);
      expect(bytesToBase64(bytes), String(length)).toBe(Buffer.from(bytes).toString('base64'));
    }
    const all = Uint8Array.from({ length: 256 }, (_, i) => i);
    expect(bytesToBase64(all)).toBe(Buffer.from(all).toString('base64'));
    expect(bytesToBase64(all.subarray(250))).toBe(
      Buffer.from(all.subarray(250)).toString('base64'),
    );
  });

  it.each<[string, number[]]>([
    ['YWJj', [97, 98, 99]],
    ['YW Jj', [97, 98, 99]],
    ['YWJjZA', [97, 98, 99, 100]],
    ['YWJjZA==', [97, 98, 99, 100]],
  ])('decodes %j', (text, bytes) => {
    expect(Array.from(base64ToBytes(text))).toEqual(bytes);
  });

  it.each(['YW*j', 'YWJjZ', 'Y==='])('refuses %j', (text) => {
    expect(() => base64ToBytes(text)).toThrow();
    expect(decodedBase64Length(text)).toBeNull();
  });

  it.each<[string, number]>([
    ['', 0],
    ['YWJj', 3],
    ['YWJjZA', 4],
    ['YWJjZA==', 4],
    ['YWJjZGU=', 5],
    ['YW\nJj', 3],
  ])('knows the decoded length of %j without decoding', (text, length) => {
    expect(decodedBase64Length(text)).toBe(length);
    expect(base64ToBytes(text).length).toBe(length);
  });

  it('digests with SHA-256 as lower-case hex', async () => {
    expect(await sha256Hex(abc)).toBe(
      'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad',
    );
    expect(await sha256Hex(new Uint8Array())).toBe(
      'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855',
    );
  });
});
