// Values the web build compiles in (tools/build-web.mjs).
declare const __PUBLISHER__: { serviceOrigin: string; siteOrigin: string; shareLink: string };
declare const __BRIDGE_URL__: string;
declare const __VERSION__: string;
