import { createContext, useContext, type ReactNode } from 'react';

/** Turns an attachment id into a displayable URL; the caller owns the URL and revokes it. */
export interface AttachmentResolver {
  resolveUrl(attachmentId: string): Promise<string | null>;
}

const noAttachments: AttachmentResolver = { resolveUrl: () => Promise.resolve(null) };

const AttachmentContext = createContext<AttachmentResolver>(noAttachments);

export function AttachmentProvider({
  value,
  children,
}: {
  value: AttachmentResolver;
  children?: ReactNode;
}) {
  return <AttachmentContext.Provider value={value}>{children}</AttachmentContext.Provider>;
}

/** The provided resolver; without a provider every image resolves to nothing. */
export function useAttachmentResolver(): AttachmentResolver {
  return useContext(AttachmentContext);
}
