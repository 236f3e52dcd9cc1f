import { afterEach, describe, expect, it, vi } from 'vitest';
import { isSafeExternalUrl, openExternal } from './links';
import { installFakeShell, removeFakeShell } from '../../test/testShell';

afterEach(() => {
  removeFakeShell();
  vi.restoreAllMocks();
});

describe('isSafeExternalUrl', () => {
  it.each([
    ['https://example.com/a?b#c', true],
    ['http://example.com', true],
    ['mailto:someone@example.com', true],
    ['HTTPS://EXAMPLE.COM', true],
    ['MailTo:x@example.com', true],
    ['file:///etc/passwd', false],
    ['data:text/html,<b>x</b>', false],
    ['tel:+1555', false],
    ['javascript:alert(1)', false],
    ['ftp://example.com', false],
    ['example.com', false],
    ['/relative/path', false],
    ['', false],
  ])('%s → %s', (url, expected) => {
    expect(isSafeExternalUrl(url)).toBe(expected);
  });
});

describe('openExternal', () => {
  it('refuses an unsafe URL and opens nothing', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    const { shell } = installFakeShell();
    await expect(openExternal('file:///etc/passwd')).rejects.toThrow(
      'Refusing to open unsafe URL: file:///etc/passwd',
    );
    expect(shell.openUrl).not.toHaveBeenCalled();
    expect(open).not.toHaveBeenCalled();
  });

  it('opens through the shell inside it', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    const { shell } = installFakeShell();
    await openExternal('https://example.com');
    expect(shell.openUrl).toHaveBeenCalledWith('https://example.com');
    expect(open).not.toHaveBeenCalled();
  });

  it('opens a new tab without opener or referrer in a browser', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await openExternal('mailto:a@example.com');
    expect(open).toHaveBeenCalledWith('mailto:a@example.com', '_blank', 'noopener,noreferrer');
  });
});
