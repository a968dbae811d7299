/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VEMRA_BACKEND_URL?: string;
  readonly VEMRA_PUBLISHABLE_KEY?: string;
  readonly VEMRA_UPDATE_ENDPOINT?: string;
  readonly VEMRA_UPDATE_PUBKEY?: string;
  readonly VEMRA_APP_ID?: string;
  readonly VEMRA_PLATFORM_ADMIN_ID?: string;
  readonly VEMRA_HELP_URL?: string;
  readonly VEMRA_STORAGE_PUBLIC_BASE?: string;
  readonly VEMRA_VIDEO_SERVICE?: string;
  readonly VEMRA_FAVICON_SERVICE?: string;
  readonly VEMRA_WEB_URL?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
