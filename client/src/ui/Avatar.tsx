import { avatarColor, displayName, initials } from './avatar';
import { textOn } from './contrast';

export interface Member {
  id: string;
  full_name: string | null;
  avatar_url: string | null;
}

export function Avatar({
  member,
  size = 28,
}: {
  member: Pick<Member, 'full_name' | 'avatar_url'>;
  size?: number;
}) {
  const name = displayName(member.full_name);
  if (member.avatar_url) {
    return (
      <img
        src={member.avatar_url}
        alt={name}
        width={size}
        height={size}
        className="shrink-0 rounded-full object-cover"
        style={{ width: size, height: size }}
      />
    );
  }
  return (
    <span
      aria-label={name}
      className="inline-flex shrink-0 select-none items-center justify-center rounded-full font-semibold"
      style={{
        width: size,
        height: size,
        backgroundColor: avatarColor(member.full_name),
        color: textOn(avatarColor(member.full_name)),
        fontSize: Math.round(size * 0.4),
      }}
    >
      {initials(member.full_name)}
    </span>
  );
}

export function AvatarStack({
  members,
  max = 4,
  size = 28,
}: {
  members: Member[];
  max?: number;
  size?: number;
}) {
  const shown = members.slice(0, max);
  const rest = members.length - shown.length;
  const overlap = Math.round(size * 0.32);
  return (
    <div className="flex items-center">
      {shown.map((m, i) => (
        <span
          key={m.id}
          className="group relative rounded-full ring-2 ring-panel transition-transform hover:z-10 hover:-translate-y-0.5"
          style={{ marginLeft: i ? -overlap : 0 }}
        >
          <Avatar member={m} size={size} />
          <span className="pointer-events-none absolute bottom-full left-1/2 mb-1 hidden -translate-x-1/2 whitespace-nowrap rounded-md bg-slate-900 px-1.5 py-0.5 text-[11px] text-white group-hover:block">
            {displayName(m.full_name)}
          </span>
        </span>
      ))}
      {rest > 0 && (
        <span
          className="inline-flex items-center justify-center rounded-full bg-slate-200 text-[11px] font-semibold text-slate-600 ring-2 ring-panel dark:bg-slate-700 dark:text-slate-200"
          style={{ width: size, height: size, marginLeft: -overlap }}
        >
          +{rest}
        </span>
      )}
    </div>
  );
}
